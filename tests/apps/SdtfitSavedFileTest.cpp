// sdtfit and the files a save may have left behind: a loop of symbolic links is refused when
// reading and when writing tables, and a data file beside which a save left a copy of its old
// text is not analysed (it may hold only part of its text) until the user has chosen.
#include "shell/KeptCopies.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <filesystem>
#include <string>

namespace {

const std::string kTable = "A table\r\n3\r\n10 20 30\r\n30 20 10\r\n";

class SdtfitSavedFiles : public SdtfitFiles { };

TEST_F(SdtfitSavedFiles, LoopOfLinksIsRefused)
{
    const std::string self = (dir_ / "self.in").string();
    std::filesystem::create_symlink("self.in", self);
    const SdtfitResult read = Sdtfit({ "rating", self });
    EXPECT_EQ(read.status, ExitNoAnalysis);
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err, "sdtfit: " + self
                            + ": The name is a symbolic link that leads back to "
                              "itself.\n");

    // --write-tables: the table whose file is a loop is not written, the others are.
    const std::string tables = (dir_ / "tables").string();
    std::filesystem::create_directories(tables);
    std::filesystem::create_symlink("P01.rating.in", tables + "/P01.rating.in");
    const SdtfitResult written
        = Sdtfit({ "rating", "--trials", SDT_TRIALS_DIR "/psychopy-style.csv", "--stimulus",
                   "target_present", "--signal", "1", "--rating", "confidence.response", "--by",
                   "participant", "--write-tables", tables });
    EXPECT_EQ(written.status, ExitNoAnalysis);
    EXPECT_NE(written.err.find("sdtfit: " + tables
                               + "/P01.rating.in: The name is a symbolic link that leads back to "
                                 "itself.\n"),
              std::string::npos)
        << written.err;
    EXPECT_TRUE(std::filesystem::is_symlink(tables + "/P01.rating.in"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tables + "/P02.rating.in"));
}

// A copy whose text is the file's own goes without a word and the report is the usual one; a
// copy that differs stops the analysis of that file, which names the copy, and stays.
TEST_F(SdtfitSavedFiles, FileWithACopyLeftBySaveIsNotAnalysed)
{
    const std::string path = Write("data.in", kTable);
    const SdtfitResult clean = Sdtfit({ "rating", path });
    ASSERT_EQ(clean.status, ExitReportComplete) << clean.err;

    const std::string same = Write(".data.in.sdt-backup-Same01", kTable);
    const SdtfitResult quiet = Sdtfit({ "rating", path });
    EXPECT_EQ(quiet.status, ExitReportComplete);
    EXPECT_EQ(quiet.out, clean.out);
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(std::filesystem::exists(same));

    const std::string kept = Write(".data.in.sdt-backup-Kept01", "A table\r\n3\r\n10 20 30\r\n");
    const SdtfitResult refused = Sdtfit({ "rating", path, path, "--csv" });
    EXPECT_EQ(refused.status, ExitNoAnalysis);
    const std::string message = InterruptedSaveMessage({ { kept, 0, 0 } });
    EXPECT_EQ(refused.err,
              "sdtfit: " + path + ": " + message + ".\nsdtfit: " + path + ": " + message + ".\n");
    EXPECT_TRUE(std::filesystem::exists(kept));

    // The comparison of files leaves the file out with the same message.
    const std::string other = Write("other.in", kTable);
    const SdtfitResult compared = Sdtfit({ "compare", "rating", other, path, other });
    EXPECT_NE(compared.out.find(message), std::string::npos) << compared.out;
}

} // namespace
