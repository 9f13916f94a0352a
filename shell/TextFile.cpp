#include "shell/TextFile.h"

#include "base/Failure.h"
#include "shell/FileAttributes.h"
#include "shell/SaveSteps.h"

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
    case ELOOP:
        return "The name is a symbolic link that leads back to itself";
    default:
        return "I/O error " + std::to_string(errorNumber);
    }
}

namespace {

[[noreturn]] void FailWithErrno()
{
    throw Failure(IoFailureMessage(errno));
}

// The file a name stands for: a symbolic link is followed, so saving through it replaces the
// file it points to and the link stays, also when that file does not exist yet (a dangling link
// names the file to create). A name that does not exist stands for itself. A loop of links
// names no file at all: it is refused.
std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    if (errno == ELOOP)
        FailWithErrno();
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
    throw Failure(IoFailureMessage(ELOOP));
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

// A new file beside the target. Where the file system allows, it has no name until it replaces
// the target (O_TMPFILE), so a crash cannot leave it behind; elsewhere it is a hidden named file
// that is removed on every failure.
struct NewFile {
    int descriptor = -1;
    std::string folder, name; // name: empty for an unnamed file

    // A stream that writes the file through a descriptor of its own, which WriteContent closes;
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

// A device or a pipe is written in place: there is nothing to replace. It is opened without
// waiting, so a pipe that no program reads is refused instead of holding the caller up.
bool WriteToDevice(const std::string& target, const FileContent& content,
                   const std::function<bool()>& mayReplace)
{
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
    if (!save_steps::WriteContent(file, content, false))
        FailWithErrno();
    return true;
}

} // namespace

bool save_steps::WriteContent(std::FILE* opened, const FileContent& content, bool sync)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(opened);
    const FileBytesWriter put = [&file](std::string_view bytes) {
        return bytes.empty()
               || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    };
    if (!content(put))
        return false;
    // Buffered data reaches the disk only here, so a full device shows up at the flush or close.
    if (std::fflush(file.get()) != 0)
        return false;
    if (sync && ::fsync(fileno(file.get())) != 0)
        return false;
    return std::fclose(file.release()) == 0;
}

bool WriteFile(const std::string& path, const FileContent& content,
               const std::function<bool()>& mayReplace)
{
    errno = 0;
    const std::string target = ResolvedTarget(path);
    struct stat existing { };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT && errno != ENOTDIR)
        FailWithErrno();
    if (exists && !S_ISREG(existing.st_mode))
        return WriteToDevice(target, content, mayReplace);
    // A file that may not be written is refused, as opening it would be: renaming a new file
    // over it would succeed whenever the folder may be written.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        FailWithErrno();
    NewFile file = MakeNewFile(save_steps::FolderOf(target));
    const auto fail = [&file] {
        const int error = errno;
        file.Discard();
        throw Failure(IoFailureMessage(error));
    };
    struct stat made { };
    if (::fstat(file.descriptor, &made) != 0)
        fail();
    // The new file takes the old one's place only when the file keeps its identity that way:
    // its owner, its group (which the new file can take when the saver belongs to it), its other
    // names and its extended attributes (its access control list). Otherwise the old file is
    // written in place, after a copy of its text is kept beside it.
    const bool keepsIdentity
        = !exists
          || (existing.st_nlink == 1 && existing.st_uid == made.st_uid
              && (existing.st_gid == made.st_gid
                  || ::fchown(file.descriptor, static_cast<uid_t>(-1), existing.st_gid) == 0)
              && CopyExtendedAttributes(target, file.descriptor));
    if (!keepsIdentity) {
        file.Discard();
        return save_steps::WriteInPlace(target, content, mayReplace);
    }
    // The permissions come last: an access control list given above sets them too, and the
    // mode's group bits are its mask.
    if (::fchmod(file.descriptor, exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask()) != 0)
        fail();
    // Everything goes to the new file beside the target, which replaces the target only once it
    // is complete and on the disk: a full disk or a crash leaves the old file as it was.
    std::FILE* stream = file.Stream();
    bool written = false;
    try {
        written = stream && save_steps::WriteContent(stream, content, true);
    } catch (...) {
        file.Discard();
        throw;
    }
    if (!written)
        fail();
    if (mayReplace && !mayReplace()) {
        file.Discard();
        return false;
    }
    if (!file.Replace(target))
        fail();
    return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes,
                    const std::function<bool()>& mayReplace)
{
    return WriteFile(
        path, [bytes](const FileBytesWriter& put) { return put(bytes); }, mayReplace);
}

bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   const std::function<bool()>& mayReplace)
{
    return WriteFile(
        path,
        [&lines](const FileBytesWriter& put) {
            for (const std::string& line : lines) {
                if (!put(line) || !put("\r\n"))
                    return false;
            }
            return true;
        },
        mayReplace);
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
