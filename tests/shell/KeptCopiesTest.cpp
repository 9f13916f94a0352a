// A file written in place (here: one with a second name, which a new file could not keep) has a
// copy of its old text beside it until the new text is on the disk. A save killed at any moment
// leaves the old text or the new one in the file, or the whole old text in a copy that the next
// open finds. bench/save-kill.sh kills real saves at random moments; these kill them at the
// moments that matter.
#include "shell/KeptCopies.h"
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class KeptCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path()
               / ("kept-copies-"
                  + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                  + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "data.in").string();
        // A text of some size, so the new one is written in more than one piece.
        for (int line = 0; line < 20000; ++line)
            oldText_ += "old line " + std::to_string(line) + "\r\n";
        Write(path_, oldText_);
        // A second name: the file must keep it, so it is written in place.
        std::filesystem::create_hard_link(path_, dir_ / "other-name.in");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The names in the folder that start as the copies of data.in do.
    std::vector<std::string> CopyNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".data.in.sdt-backup-"))
                names.push_back(name);
        }
        return names;
    }

    // Saves in a child process that kills itself at the moment `content` or `mayReplace`
    // raises SIGKILL; true when it was killed.
    bool KilledSave(const FileContent& content, const std::function<bool()>& mayReplace = {})
    {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                WriteFile(path_, content, mayReplace);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    std::filesystem::path dir_;
    std::string path_;
    std::string oldText_;
};

const FileContent kNewText = [](const FileBytesWriter& put) { return put("new text\r\n"); };

// While the save works, its copy (the whole old text, under the name the next open looks for)
// is in use, so no look for left-over copies takes it; once the save has ended it is gone.
TEST_F(KeptCopies, CopyInUseIsNoLeftOver)
{
    std::vector<std::string> during;
    std::string copyText;
    std::size_t leftOver = 99;
    EXPECT_TRUE(WriteFile(path_, kNewText, [&] {
        during = CopyNames();
        if (!during.empty())
            copyText = Read((dir_ / during.front()).string());
        leftOver = LeftOverCopies(path_, Read(path_)).size();
        return true;
    }));
    ASSERT_EQ(during.size(), std::size_t { 1 });
    EXPECT_EQ(during.front().size(), std::string(".data.in.sdt-backup-XXXXXX").size());
    EXPECT_EQ(copyText, oldText_);
    EXPECT_EQ(leftOver, std::size_t { 0 });
    EXPECT_EQ(Read(path_), "new text\r\n");
    EXPECT_EQ(Read((dir_ / "other-name.in").string()), "new text\r\n");
    EXPECT_TRUE(CopyNames().empty());
}

// Killed after the copy is on the disk but before the file was touched: the file still holds
// its old text, and the next open removes the copy without a word.
TEST_F(KeptCopies, KilledBeforeWritingLeavesACopyThatGoesQuietly)
{
    ASSERT_TRUE(KilledSave(kNewText, [] { return std::raise(SIGKILL), true; }));
    EXPECT_EQ(Read(path_), oldText_);
    ASSERT_EQ(CopyNames().size(), std::size_t { 1 });
    EXPECT_TRUE(LeftOverCopies(path_, oldText_).empty());
    EXPECT_TRUE(CopyNames().empty());
    EXPECT_EQ(ReadSavedFile(path_), oldText_);
}

// Killed while the new text is being written: the file holds part of it, and the whole old
// text is in the copy, which the next open finds and which stays until it is dropped.
TEST_F(KeptCopies, KilledWhileWritingLeavesTheWholeOldTextInACopy)
{
    const FileContent halfThenKilled = [](const FileBytesWriter& put) {
        const std::string block(1 << 20, 'n');
        for (int i = 0; i < 3; ++i)
            put(block);
        std::raise(SIGKILL);
        return true;
    };
    ASSERT_TRUE(KilledSave(halfThenKilled));
    const std::string now = Read(path_);
    EXPECT_NE(now, oldText_);
    const std::vector<KeptCopy> copies = LeftOverCopies(path_, now);
    ASSERT_EQ(copies.size(), std::size_t { 1 });
    EXPECT_EQ(Read(copies.front().path), oldText_);
    EXPECT_EQ(copies.front().bytes, static_cast<std::int64_t>(oldText_.size()));
    // Looking again changes nothing: a copy that differs stays until it is dropped.
    EXPECT_EQ(LeftOverCopies(path_, now).size(), std::size_t { 1 });
    try {
        (void)ReadSavedFile(path_);
        ADD_FAILURE() << "a file with a left-over copy was read";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), InterruptedSaveMessage(copies));
    }
    RemoveKeptCopies(copies);
    EXPECT_TRUE(CopyNames().empty());
    EXPECT_EQ(ReadSavedFile(path_), now);
}

// A write in place that fails puts the old text back and leaves no copy.
TEST_F(KeptCopies, FailedWriteInPlacePutsTheOldTextBack)
{
    const FileContent fullDisk = [](const FileBytesWriter& put) {
        put(std::string(100000, 'n'));
        errno = ENOSPC;
        return false;
    };
    try {
        WriteFile(path_, fullDisk);
        ADD_FAILURE() << "the save did not fail";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Disk full");
    }
    EXPECT_EQ(Read(path_), oldText_);
    EXPECT_TRUE(CopyNames().empty());
}

// Copies left by several saves come newest first, each named; the message names the newest and
// how many there are. Files that only look like copies (another length) are no copies.
TEST_F(KeptCopies, SeveralLeftOversNewestFirst)
{
    const std::string folder = dir_.string();
    const struct {
        const char* name;
        const char* text;
        time_t modified;
    } made[] = {
        { ".data.in.sdt-backup-AAAAAA", "oldest\r\n", 1000000 },
        { ".data.in.sdt-backup-BBBBBB", "newest\r\n", 3000000 },
        { ".data.in.sdt-backup-CCCCCC", "between\r\n", 2000000 },
        { ".data.in.sdt-backup-DDD", "no copy\r\n", 4000000 },
        { ".other.in.sdt-backup-EEEEEE", "another file's\r\n", 5000000 },
    };
    for (const auto& m : made) {
        const std::string path = folder + "/" + m.name;
        Write(path, m.text);
        const timespec times[2] = { { m.modified, 0 }, { m.modified, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const std::vector<KeptCopy> copies = LeftOverCopies(path_, oldText_);
    std::vector<std::string> order;
    for (const KeptCopy& copy : copies)
        order.push_back(Read(copy.path));
    EXPECT_EQ(order, (std::vector<std::string> { "newest\r\n", "between\r\n", "oldest\r\n" }));
    EXPECT_EQ(copies.front().modified, 3000000);
    EXPECT_EQ(InterruptedSaveMessage(copies),
              "A save of this file was interrupted, and the text it had before that save is kept "
              "in "
                  + folder
                  + "/.data.in.sdt-backup-BBBBBB (the newest of 3 copies kept). Open the file "
                    "with Load Data in the window to choose one, or remove the copies to read "
                    "the file as it is");
    EXPECT_EQ(InterruptedSaveMessage({ copies.back() }),
              "A save of this file was interrupted, and the text it had before that save is kept "
              "in "
                  + folder
                  + "/.data.in.sdt-backup-AAAAAA. Open the file with Load Data in the window to "
                    "choose one, or remove the copy to read the file as it is");
    // Found through a symbolic link too: the copies are beside the file it names.
    std::filesystem::create_directories(dir_ / "elsewhere");
    std::filesystem::create_symlink(path_, dir_ / "elsewhere/link.in");
    EXPECT_EQ(LeftOverCopies((dir_ / "elsewhere/link.in").string(), oldText_).size(),
              std::size_t { 3 });
}

} // namespace
