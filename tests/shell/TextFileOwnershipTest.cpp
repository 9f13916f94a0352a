// Saving as an ordinary user must respect what the file system says: a file that may not be
// written is refused, and a saved file keeps its owner, group, other names and symbolic links.
// Root passes every permission check and would hide these faults, so the saves run in a child
// process that has given up root (user and group 65534, and a supplementary group of its own).
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t User = 65534;
constexpr gid_t UserGroup = 65534;
constexpr gid_t SharedGroup = 4242; // the user belongs to it, beside its own group
constexpr uid_t Other = 0; // the owner of files that are not the user's

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// An extended attribute's value, or "(none)".
std::string AttributeOf(const std::string& path, const char* name)
{
    char value[4096];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// Runs a command of Debian's acl or attr tools; false when it failed.
bool Tool(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

struct stat StatOf(const std::string& path)
{
    struct stat status { };
    ::lstat(path.c_str(), &status);
    return status;
}

// Runs the save in a child process as the unprivileged user; the failure's message, or "saved",
// or "not saved" when the save was called off. `during` runs in the child when the new text is
// complete, before it replaces the old (what a crash at that moment would leave).
std::string SaveAsUser(const std::string& path, const std::vector<std::string>& lines,
                       const std::function<std::string()>& during = {})
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        const gid_t groups[] = { SharedGroup };
        if (::setgroups(1, groups) != 0 || ::setgid(UserGroup) != 0 || ::setuid(User) != 0) {
            answer = "could not give up root";
        } else {
            try {
                std::string seen;
                const bool saved = WriteTextFile(path, lines, [&] {
                    if (during)
                        seen = during();
                    return true;
                });
                answer = (saved ? "saved" : "not saved") + seen;
            } catch (const Failure& failure) {
                answer = failure.what();
            }
        }
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char chunk[256];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

class SaveAsUnprivileged : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "creating other users' files needs root; run as root (as CI does)";
        dir_ = std::filesystem::temp_directory_path()
               / ("save-as-user-"
                  + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())
                  + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The user's own folder: it may create and rename files there.
        ASSERT_EQ(::chown(dir_.c_str(), User, UserGroup), 0);
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // A file of the given owner, group and mode holding "old\r\n".
    std::string Make(const std::string& name, uid_t owner, gid_t group, mode_t mode) const
    {
        const std::string path = Path(name);
        Write(path, "old\r\n");
        EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    // Everything in the folder, hidden files too.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};

// A file the user may not write is refused with the message of any refused file, and stays.
TEST_F(SaveAsUnprivileged, RefusesWhatMayNotBeWritten)
{
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        { "own read-only file", User, UserGroup, 0444 },
        { "another's file, read-only for others", Other, Other, 0644 },
        { "group file, read-only for the group", Other, SharedGroup, 0644 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("data.in", c.owner, c.group, c.mode);
        EXPECT_EQ(SaveAsUser(path, { "new" }), "File access denied");
        EXPECT_EQ(Read(path), "old\r\n");
        const struct stat after = StatOf(path);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(Names(), std::vector<std::string> { "data.in" });
        std::filesystem::remove(path);
    }
}

// A file the user may write keeps its owner, group and mode when saved.
TEST_F(SaveAsUnprivileged, KeepsOwnerGroupAndMode)
{
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool replaced; // a new file took the old one's place (another inode)
    };
    const Case cases[] = {
        { "own file", User, UserGroup, 0640, true },
        { "own file in a shared group", User, SharedGroup, 0664, true },
        { "another's file shared with the group", Other, SharedGroup, 0664, false },
        { "another's file anyone may write", Other, Other, 0666, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("data.in", c.owner, c.group, c.mode);
        const ino_t before = StatOf(path).st_ino;
        EXPECT_EQ(SaveAsUser(path, { "new" }), "saved");
        EXPECT_EQ(Read(path), "new\r\n");
        const struct stat after = StatOf(path);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_ino != before, c.replaced);
        EXPECT_EQ(Names(), std::vector<std::string> { "data.in" }); // no backup or new file left
        std::filesystem::remove(path);
    }
}

// A hard link stays one file with two names; a symbolic link stays a link, and a save through
// a dangling one creates the file it names.
TEST_F(SaveAsUnprivileged, KeepsLinks)
{
    const std::string first = Make("first.in", User, UserGroup, 0644);
    ASSERT_EQ(::link(first.c_str(), Path("second.in").c_str()), 0);
    EXPECT_EQ(SaveAsUser(Path("second.in"), { "new" }), "saved");
    EXPECT_EQ(Read(first), "new\r\n");
    EXPECT_EQ(StatOf(first).st_ino, StatOf(Path("second.in")).st_ino);
    EXPECT_EQ(StatOf(first).st_nlink, nlink_t { 2 });

    ASSERT_EQ(::symlink("first.in", Path("link.in").c_str()), 0);
    EXPECT_EQ(SaveAsUser(Path("link.in"), { "through the link" }), "saved");
    EXPECT_TRUE(S_ISLNK(StatOf(Path("link.in")).st_mode));
    EXPECT_EQ(Read(first), "through the link\r\n");

    ASSERT_EQ(::symlink("made.in", Path("dangling.in").c_str()), 0);
    ASSERT_EQ(::lchown(Path("dangling.in").c_str(), User, UserGroup), 0);
    EXPECT_EQ(SaveAsUser(Path("dangling.in"), { "made" }), "saved");
    EXPECT_TRUE(S_ISLNK(StatOf(Path("dangling.in").c_str()).st_mode));
    EXPECT_EQ(Read(Path("made.in")), "made\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string> { "dangling.in", "first.in", "link.in", "made.in",
                                                   "second.in" }));
}

// While the new text is being completed it has no name where the file system allows that: a
// crash then leaves nothing behind. (ext4 and tmpfs allow it.)
TEST_F(SaveAsUnprivileged, NewTextHasNoNameUntilItReplacesTheOld)
{
    const std::string path = Make("data.in", User, UserGroup, 0644);
    const std::string folder = dir_.string();
    const std::string answer = SaveAsUser(path, { "new" }, [&folder] {
        std::string seen;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            seen += " " + entry.path().filename().string();
        return seen;
    });
    EXPECT_EQ(answer, "saved data.in");
    EXPECT_EQ(Read(path), "new\r\n");
}

// The copy an in-place save keeps is readable by whoever may read the file (its group, here),
// so the next open by any of them finds it; nobody else may read it.
TEST_F(SaveAsUnprivileged, KeptCopyIsSharedLikeTheFile)
{
    struct Case {
        const char* name;
        gid_t group;
        mode_t mode, copyGroup, copyMode;
    };
    const Case cases[] = {
        { "a group the user is in", SharedGroup, 0664, SharedGroup, 0664 },
        { "a group the user is not in", Other, 0666, UserGroup, 0606 },
        { "private to its group", SharedGroup, 0660, SharedGroup, 0660 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("data.in", Other, c.group, c.mode);
        const std::string folder = dir_.string();
        const std::string answer = SaveAsUser(path, { "new" }, [&folder] {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".data.in.sdt-backup-")) {
                    const struct stat copy = StatOf(entry.path().string());
                    return " group " + std::to_string(copy.st_gid) + " mode "
                           + std::to_string(copy.st_mode & 07777);
                }
            }
            return std::string(" no copy");
        });
        EXPECT_EQ(answer, "saved group " + std::to_string(c.copyGroup) + " mode "
                              + std::to_string(c.copyMode));
        EXPECT_EQ(Names(), std::vector<std::string> { "data.in" });
        std::filesystem::remove(path);
    }
}

// Extended attributes need a file system that has them and the acl tools (setfacl, from
// Debian's acl; scripts/install-deps.sh installs it).
class SaveAttributesAsUnprivileged : public SaveAsUnprivileged {
protected:
    void SetUp() override
    {
        SaveAsUnprivileged::SetUp();
        if (IsSkipped())
            return;
        const std::string probe = Path("probe");
        Write(probe, "");
        const bool attributes = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        std::filesystem::remove(probe);
        if (!attributes)
            GTEST_SKIP() << "the file system of " << dir_ << " has no extended attributes";
        if (!Tool("setfacl --version >/dev/null"))
            GTEST_SKIP() << "setfacl (Debian package acl) is not installed";
    }
};

// A saved file keeps every extended attribute and its access control list (a colleague given
// write access keeps it), and gains none: a list the folder gives new files by default stays off.
TEST_F(SaveAttributesAsUnprivileged, KeepsAttributesAndAccessList)
{
    const std::string path = Make("data.in", User, UserGroup, 0640);
    ASSERT_TRUE(Tool("setfacl -m u:4343:rw,g:4242:r " + path));
    ASSERT_EQ(::setxattr(path.c_str(), "user.origin", "lab 3", 5, 0), 0);
    const std::string list = AttributeOf(path, "system.posix_acl_access");
    ASSERT_NE(list, "(none)");
    const mode_t mode = StatOf(path).st_mode & 07777;
    const std::string plain = Make("plain.in", User, UserGroup, 0644);
    ASSERT_TRUE(Tool("setfacl -d -m u:4343:rwx " + dir_.string()));
    const ino_t before = StatOf(path).st_ino;

    EXPECT_EQ(SaveAsUser(path, { "new" }), "saved");
    EXPECT_EQ(Read(path), "new\r\n");
    EXPECT_NE(StatOf(path).st_ino, before); // a new file took the old one's place
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), list);
    EXPECT_EQ(AttributeOf(path, "user.origin"), "lab 3");
    EXPECT_EQ(StatOf(path).st_mode & 07777, mode);

    EXPECT_EQ(SaveAsUser(plain, { "new" }), "saved");
    EXPECT_EQ(AttributeOf(plain, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(StatOf(plain).st_mode & 07777, mode_t { 0644 });
    EXPECT_EQ(Names(), (std::vector<std::string> { "data.in", "plain.in" }));
}

// An attribute the user may not give a new file (security.* is the system's) is kept by writing
// the file in place.
TEST_F(SaveAttributesAsUnprivileged, WritesInPlaceWhereAnAttributeCannotBeGiven)
{
    const std::string path = Make("data.in", User, UserGroup, 0644);
    if (::setxattr(path.c_str(), "security.sdt-test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no security.* attribute of that name";
    const ino_t before = StatOf(path).st_ino;
    EXPECT_EQ(SaveAsUser(path, { "new" }), "saved");
    EXPECT_EQ(Read(path), "new\r\n");
    EXPECT_EQ(StatOf(path).st_ino, before);
    EXPECT_EQ(AttributeOf(path, "security.sdt-test"), "kept");
    EXPECT_EQ(Names(), std::vector<std::string> { "data.in" });
}

} // namespace
