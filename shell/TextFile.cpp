#include "shell/TextFile.h"

#include "base/Failure.h"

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
// file it points to and the link stays. A name that does not exist stands for itself.
std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    return path;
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
    // Everything goes to a new file beside the target, which replaces the target only once it
    // is complete and on the disk: a full disk or a crash leaves the old file as it was.
    std::string temporary = Folder(target) + "/.sdt-save-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        FailWithErrno();
    const auto fail = [&temporary] {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw Failure(IoFailureMessage(error));
    };
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (!file) {
        ::close(descriptor);
        fail();
    }
    if (::fchmod(descriptor, exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask()) != 0) {
        std::fclose(file);
        fail();
    }
    if (!WriteLines(file, lines, true))
        fail();
    if (mayReplace && !mayReplace()) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail();
    return true;
}

std::string ReadWholeFile(const std::string& path)
{
    errno = 0;
    // Opened without waiting, so a pipe with no writer cannot hold the caller up; only a regular
    // file is read at all.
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
    std::unique_ptr<std::FILE, Closer> file(::fdopen(descriptor, "rb"));
    if (!file) {
        const int error = errno;
        ::close(descriptor);
        throw Failure(IoFailureMessage(error));
    }
    std::string bytes;
    // The whole file in one allocation: a string grown by doubling would need up to three
    // times the file's size at the moment it grows.
    if (static_cast<std::size_t>(status.st_size) <= MaxReadFileBytes)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got > MaxReadFileBytes - bytes.size())
            throw Failure(std::string(OutOfMemoryMessage));
        bytes.append(chunk, got);
        if (got < sizeof chunk) {
            if (std::ferror(file.get()))
                FailWithErrno();
            break;
        }
    }
    return bytes;
}
