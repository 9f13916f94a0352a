#include "base/Failure.h"
#include "shell/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <sys/stat.h>

namespace {

// The message a file step fails with, or "" when it succeeds.
template <typename Step> std::string FailureOf(Step step)
{
    try {
        step();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

class TextFileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path()
               / ("text-file-faults-"
                  + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                  + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST(IoFailureMessage, NamesTheCauseOfEveryLikelyError)
{
    struct Case {
        const char* name;
        int error;
        const char* want;
    };
    const Case cases[] = {
        { "full device", ENOSPC, "Disk full" },
        { "quota used up", EDQUOT, "Disk full" },
        { "a directory", EISDIR, "File access denied" },
        { "no permission", EACCES, "File access denied" },
        { "not permitted", EPERM, "File access denied" },
        { "read-only file system", EROFS, "File access denied" },
        { "no such file or folder", ENOENT, "File not found" },
        { "a file used as a folder", ENOTDIR, "Invalid filename" },
        { "name too long", ENAMETOOLONG, "Invalid filename" },
        { "too many open files", EMFILE, "Too many open files" },
        { "a loop of symbolic links", ELOOP,
          "The name is a symbolic link that leads back to itself" },
        { "anything else keeps its number", EIO, "I/O error 5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IoFailureMessage(c.error), c.want);
    }
}

// Every place a save can go wrong, as root too: /sys refuses new files to everyone, /dev/full
// accepts the open and fails the write.
TEST_F(TextFileFaults, WriteTellsWhyTheFileCouldNotBeWritten)
{
    struct Case {
        const char* name;
        std::string path;
        const char* want;
    };
    const std::vector<std::string> lines(1000, "A report line of moderate length, repeated");
    const Case cases[] = {
        { "full device", "/dev/full", "Disk full" },
        { "place nobody may write", "/sys/x.in", "File access denied" },
        { "name of a folder", dir_.string(), "File access denied" },
        { "folder that does not exist", Path("missing/x.in"), "File not found" },
        // Opening a pipe to write would wait for a reader for ever.
        { "pipe that no program reads", Path("pipe.out"), "Not a regular file" },
    };
    ASSERT_EQ(::mkfifo(Path("pipe.out").c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { WriteTextFile(c.path, lines); }), c.want);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_)); // the folder survived the attempt
}

TEST_F(TextFileFaults, FullDeviceIsNoticedEvenForOneShortLine)
{
    // The line fits the stream's buffer, so only the flush can see the full device.
    EXPECT_EQ(FailureOf([] { WriteTextFile("/dev/full", { "x" }); }), "Disk full");
}

// A save called off before the new text replaces the old one (its Cancel came first) leaves the
// old file and no stray temporary file; a device is not written at all.
TEST_F(TextFileFaults, WriteCalledOffAtTheLastStepReplacesNothing)
{
    const std::string path = Path("kept.in");
    std::ofstream(path, std::ios::binary) << "old\r\n";
    int asked = 0;
    EXPECT_FALSE(WriteTextFile(path, { "new" }, [&] { return ++asked, false; }));
    EXPECT_FALSE(WriteTextFile("/dev/full", { "new" }, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 2);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    EXPECT_TRUE(WriteTextFile(path, { "new" }, [] { return true; }));
}

// A name that leads round a loop of symbolic links names no file: saving to it is refused with
// nothing written (the links stay links, no file appears), and reading it says the same.
TEST_F(TextFileFaults, LoopOfLinksIsRefused)
{
    ASSERT_EQ(::symlink("self.in", Path("self.in").c_str()), 0);
    ASSERT_EQ(::symlink("second.in", Path("first.in").c_str()), 0);
    ASSERT_EQ(::symlink("first.in", Path("second.in").c_str()), 0);
    ASSERT_EQ(::symlink("loop", Path("loop").c_str()), 0);
    const std::string names[] = { "self.in", "first.in", "second.in", "loop/x.in" };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FailureOf([&] { WriteTextFile(Path(name), { "new" }); }),
                  "The name is a symbolic link that leads back to itself");
        EXPECT_EQ(FailureOf([&] { (void)ReadWholeFile(Path(name)); }),
                  "The name is a symbolic link that leads back to itself");
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_TRUE(entry.is_symlink()) << entry.path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 4);
}

// Bytes are saved as they are (no line ends added, null bytes kept); content that stops
// part-way with a failure leaves the old file and nothing else.
TEST_F(TextFileFaults, BytesAreSavedAsTheyAre)
{
    const std::string path = Path("plot.png");
    const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    EXPECT_EQ(ReadWholeFile(path), bytes);
    const auto failsHalfWay = [](const FileBytesWriter& put) {
        if (!put("half of it"))
            return false;
        errno = ENOSPC;
        return false;
    };
    EXPECT_EQ(FailureOf([&] { WriteFile(path, failsHalfWay); }), "Disk full");
    EXPECT_EQ(ReadWholeFile(path), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(TextFileFaults, ReadTellsWhyTheFileCouldNotBeRead)
{
    // Root reads every ordinary file whatever its mode, so the unreadable file is a write-only
    // attribute of sysfs, which refuses reading to everyone (the kernel has no read handler for
    // it).
    const std::string writeOnly = "/sys/bus/pci/uevent";
    struct Case {
        const char* name;
        std::string path;
        const char* want;
    };
    const Case cases[] = {
        { "a folder", dir_.string(), "File access denied" },
        { "a missing file", Path("missing.in"), "File not found" },
        { "in a missing folder", Path("missing/x.in"), "File not found" },
        { "a device that never ends", "/dev/zero", "Not a regular file" },
        // A pipe with no writer: opening it to read would wait for one for ever.
        { "a pipe", Path("pipe.in"), "Not a regular file" },
    };
    ASSERT_EQ(::mkfifo(Path("pipe.in").c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureOf([&] { (void)ReadWholeFile(c.path); }), c.want);
    }
    if (std::filesystem::exists(writeOnly)) {
        EXPECT_EQ(FailureOf([&] { (void)ReadWholeFile(writeOnly); }), "File access denied");
    }
}

TEST_F(TextFileFaults, ReadAcceptsAFileUpToTheLimit)
{
    const std::string path = Path("limit.in");
    std::ofstream(path).close();
    std::filesystem::resize_file(path, MaxReadFileBytes); // a sparse file: nothing is written
    EXPECT_EQ(ReadWholeFile(path).size(), MaxReadFileBytes);
    std::filesystem::resize_file(path, MaxReadFileBytes + 1);
    EXPECT_EQ(FailureOf([&] { (void)ReadWholeFile(path); }), "Out of memory");
}

} // namespace
