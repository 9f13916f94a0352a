#include "shell/TextFile.h"

#include "base/Failure.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string IoFailureMessage(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

namespace {

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void FailWithErrno()
{
    throw Failure(IoFailureMessage(errno));
}

} // namespace

namespace {

// Writes the lines, each followed by CR LF, to an open stream and closes it, checking every
// step. False with errno set at the first step that fails.
bool WriteLines(std::FILE* opened, const std::vector<std::string>& lines, bool sync)
{
    std::unique_ptr<std::FILE, Closer> file(opened);
    for (const std::string& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()
            || std::fwrite("\r\n", 1, 2, file.get()) != 2)
            return false;
    }
    // Buffered data reaches the disk only here, so a full device shows up at the flush or close.
    if (std::fflush(file.get()) != 0)
        return false;
    if (sync && ::fsync(fileno(file.get())) != 0)
        return false;
    return std::fclose(file.release()) == 0;
}

// The file a name stands for: a symbolic link is followed, so saving through it replaces the
// file it points to and the link stays, also when that file does not exist yet (a dangling link
// names the file to create). A name that does not exist stands for itself.
std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    std::string name = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat link { };
        if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return name;
        char destination[PATH_MAX];
        const ssize_t length = ::readlink(name.c_str(), destination, sizeof destination - 1);
        if (length <= 0)
            return name;
        const std::string to(destination, static_cast<std::size_t>(length));
        const std::size_t slash = name.rfind('/');
        name = to.front() == '/' || slash == std::string::npos ? to
                                                               : name.substr(0, slash + 1) + to;
    }
    return name;
}

// The process's file mode mask, read without changing it (setting it to read it back would
// change it for a moment for every thread).
mode_t CurrentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

namespace {

// A new file beside the target. Where the file system allows, it has no name until it replaces
// the target (O_TMPFILE), so a crash cannot leave it behind; elsewhere it is a hidden named file
// that is removed on every failure.
struct NewFile {
    int descriptor = -1;
    std::string folder, name; // name: empty for an unnamed file

    // A stream that writes the file through a descriptor of its own, which WriteLines closes;
    // the file's own descriptor stays open to name it. Null with errno set when none was made.
    std::FILE* Stream() const
    {
        const int writer = ::dup(descriptor);
        if (writer < 0)
            return nullptr;
        std::FILE* stream = ::fdopen(writer, "wb");
        if (!stream) {
            const int error = errno;
            ::close(writer);
            errno = error;
        }
        return stream;
    }
    void Discard()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        if (!name.empty())
            ::unlink(name.c_str());
        name.clear();
    }
    // Puts the complete file in the target's place. False with errno set.
    bool Replace(const std::string& target)
    {
        if (name.empty()) {
            // An unnamed file gets a name for the moment of the rename.
            const std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
            for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
                std::string candidate = folder + "/.sdt-save-" + std::to_string(::getpid()) + "-"
                                        + std::to_string(attempt);
                if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW)
                    == 0)
                    name = std::move(candidate);
                else if (errno != EEXIST)
                    return false;
            }
            if (name.empty())
                return false;
        }
        ::close(descriptor);
        descriptor = -1;
        if (::rename(name.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            errno = error;
            return false;
        }
        name.clear();
        return true;
    }
};

NewFile MakeNewFile(const std::string& folder)
{
    NewFile file;
    file.folder = folder;
#ifdef O_TMPFILE
    file.descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file.descriptor >= 0)
        return file;
    // Not every file system has unnamed files; any other failure is the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        FailWithErrno();
#endif
    file.name = folder + "/.sdt-save-XXXXXX";
    file.descriptor = ::mkstemp(file.name.data());
    if (file.descriptor < 0)
        FailWithErrno();
    return file;
}

// Copies one open file to another, from the start. False with errno set.
bool CopyFile(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) < 0)
        return false;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(from, chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, chunk + done, static_cast<std::size_t>(got - done));
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// Writes the target in place, so it keeps its owner, group, other names and permissions: a
// backup copy of the old text beside it first, which puts the old text back when the writing
// fails and is removed once the new text is on the disk. A crash part-way leaves the backup.
bool WriteInPlace(const std::string& target, const std::vector<std::string>& lines,
                  const std::function<bool()>& mayReplace)
{
    const int old = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (old < 0)
        FailWithErrno();
    const auto failWith = [old](int error) {
        ::close(old);
        throw Failure(IoFailureMessage(error));
    };
    const std::size_t slash = target.rfind('/');
    std::string backup = Folder(target) + "/."
                         + (slash == std::string::npos ? target : target.substr(slash + 1))
                         + ".sdt-backup-XXXXXX";
    const int copy = ::mkstemp(backup.data());
    if (copy < 0)
        failWith(errno);
    if (!CopyFile(old, copy) || ::fsync(copy) != 0) {
        const int error = errno;
        ::close(copy);
        ::unlink(backup.c_str());
        failWith(error);
    }
    if (mayReplace && !mayReplace()) {
        ::close(copy);
        ::unlink(backup.c_str());
        ::close(old);
        return false;
    }
    const int writer = ::dup(old);
    std::FILE* stream = writer < 0 || ::ftruncate(old, 0) != 0 || ::lseek(old, 0, SEEK_SET) < 0
                            ? nullptr
                            : ::fdopen(writer, "wb");
    if (!stream || !WriteLines(stream, lines, true)) {
        const int error = errno;
        if (!stream && writer >= 0)
            ::close(writer);
        // The old text goes back; the backup stays when even that fails.
        if (::ftruncate(old, 0) == 0 && CopyFile(copy, old) && ::fsync(old) == 0)
            ::unlink(backup.c_str());
        ::close(copy);
        failWith(error);
    }
    ::close(copy);
    ::unlink(backup.c_str());
    ::close(old);
    return true;
}

} // namespace

bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   const std::function<bool()>& mayReplace)
{
    errno = 0;
    const std::string target = ResolvedTarget(path);
    struct stat existing { };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A device or a pipe is written in place: there is nothing to replace. It is opened without
    // waiting, so a pipe that no program reads is refused instead of holding the caller up.
    if (exists && !S_ISREG(existing.st_mode)) {
        if (mayReplace && !mayReplace())
            return false;
        const int descriptor = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno == ENXIO)
                throw Failure(std::string(NotRegularFileMessage));
            FailWithErrno();
        }
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        std::FILE* file = ::fdopen(descriptor, "wb");
        if (!file) {
            const int error = errno;
            ::close(descriptor);
            throw Failure(IoFailureMessage(error));
        }
        if (!WriteLines(file, lines, false))
            FailWithErrno();
        return true;
    }
    // A file that may not be written is refused, as opening it would be: renaming a new file
    // over it would succeed whenever the folder may be written.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        FailWithErrno();
    NewFile file = MakeNewFile(Folder(target));
    const auto fail = [&file] {
        const int error = errno;
        file.Discard();
        throw Failure(IoFailureMessage(error));
    };
    struct stat made { };
    if (::fchmod(file.descriptor, exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask()) != 0
        || ::fstat(file.descriptor, &made) != 0)
        fail();
    // The new file takes the old one's place only when the file keeps its identity that way:
    // its owner, its group (which the new file can take when the saver belongs to it) and its
    // other names. Otherwise the old file is written in place, after a backup copy.
    const bool keepsIdentity
        = !exists
          || (existing.st_nlink == 1 && existing.st_uid == made.st_uid
              && (existing.st_gid == made.st_gid
                  || ::fchown(file.descriptor, static_cast<uid_t>(-1), existing.st_gid) == 0));
    if (!keepsIdentity) {
        file.Discard();
        return WriteInPlace(target, lines, mayReplace);
    }
    // Everything goes to the new file beside the target, which replaces the target only once it
    // is complete and on the disk: a full disk or a crash leaves the old file as it was.
    std::FILE* stream = file.Stream();
    if (!stream || !WriteLines(stream, lines, true))
        fail();
    if (mayReplace && !mayReplace()) {
        file.Discard();
        return false;
    }
    if (!file.Replace(target))
        fail();
    return true;
}

int OpenRegularFile(const std::string& path, std::int64_t& size)
{
    errno = 0;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        FailWithErrno();
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(descriptor);
        if (error != 0)
            throw Failure(IoFailureMessage(error));
        if (S_ISDIR(status.st_mode))
            throw Failure(IoFailureMessage(EISDIR));
        throw Failure(std::string(NotRegularFileMessage));
    }
    size = static_cast<std::int64_t>(status.st_size);
    return descriptor;
}

std::string ReadWholeFile(const std::string& path)
{
    // Only a regular file is read at all.
    std::int64_t size = 0;
    const int descriptor = OpenRegularFile(path, size);
    struct ClosedAtEnd {
        int descriptor;
        ~ClosedAtEnd() { ::close(descriptor); }
    } closedAtEnd { descriptor };
    std::string bytes;
    // The whole file in one allocation, and read straight into it: a string grown by doubling
    // would need up to three times the file's size at the moment it grows. A file that grew since
    // it was measured is read on to its end all the same. One byte more than the largest file
    // accepted tells a larger one.
    constexpr std::size_t room = MaxReadFileBytes + 1;
    if (static_cast<std::uint64_t>(size) >= room)
        throw Failure(std::string(OutOfMemoryMessage));
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= room)
                throw Failure(std::string(OutOfMemoryMessage));
            bytes.resize(std::min(std::max<std::size_t>(2 * bytes.size(), 65536), room));
        }
        const ::ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno();
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}
