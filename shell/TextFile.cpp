#include "shell/TextFile.h"

#include "base/Failure.h"

#include <cerrno>
#include <cstdio>
#include <memory>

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

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    errno = 0;
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        FailWithErrno();
    for (const std::string& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()
            || std::fwrite("\r\n", 1, 2, file.get()) != 2)
            FailWithErrno();
    }
    // Buffered data reaches the disk only here, so a full device shows up at the flush or close.
    if (std::fflush(file.get()) != 0)
        FailWithErrno();
    if (std::fclose(file.release()) != 0)
        FailWithErrno();
}

std::string ReadWholeFile(const std::string& path)
{
    errno = 0;
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        FailWithErrno();
    std::string bytes;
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
