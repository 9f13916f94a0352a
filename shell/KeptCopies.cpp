#include "shell/KeptCopies.h"

#include "base/Failure.h"
#include "shell/SaveSteps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view KeptCopyMark = ".sdt-backup-";
constexpr std::size_t KeptCopyLetters = 6;

[[noreturn]] void FailWith(int error)
{
    throw Failure(IoFailureMessage(error));
}

// A descriptor closed at the end of its scope.
struct Descriptor {
    int number = -1;
    explicit Descriptor(int opened)
        : number(opened)
    {
    }
    ~Descriptor()
    {
        if (number >= 0)
            ::close(number);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Flushes a folder's entries (a name made or removed) to the disk. False with errno set.
bool SyncFolder(const std::string& folder)
{
    const Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened.number >= 0 && ::fsync(opened.number) == 0;
}

std::string RandomLetters()
{
    static constexpr std::string_view letters
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string made(KeptCopyLetters, ' ');
    for (char& letter : made)
        letter = letters[pick(source)];
    return made;
}

// Copies one open file to another, from the start. False with errno set.
bool CopyFile(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0)
        return false;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(from, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, chunk + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// Gives a complete copy its kept-copy name: a name that no other file has, so a copy is never
// put in place of another. False with errno set.
bool NameCopy(int copy, const std::string& unfinished, const std::string& target, std::string& name)
{
    const std::string prefix = KeptCopyPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + RandomLetters();
        int named = -1;
        if (unfinished.empty()) {
            const std::string proc = "/proc/self/fd/" + std::to_string(copy);
            named
                = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            named = ::renameat2(AT_FDCWD, unfinished.c_str(), AT_FDCWD, candidate.c_str(),
                                RENAME_NOREPLACE);
            // A file system that cannot refuse to replace: the name is checked first.
            if (named != 0 && errno == EINVAL) {
                struct stat taken { };
                if (::lstat(candidate.c_str(), &taken) == 0) {
                    errno = EEXIST;
                } else {
                    named = ::rename(unfinished.c_str(), candidate.c_str());
                }
            }
        }
        if (named == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Lets whoever may read the file read its copy, and nobody else: the copy takes the file's group
// and read and write permissions, and no permissions for a group it could not take.
void ShareLikeTheFile(int file, int copy)
{
    struct stat status { };
    if (::fstat(file, &status) != 0)
        return;
    mode_t mode = status.st_mode & 0666;
    if (::fchown(copy, static_cast<uid_t>(-1), status.st_gid) != 0)
        mode &= ~mode_t { 0070 };
    ::fchmod(copy, mode | 0600);
}

// True when a lock the caller asked for without waiting is held by someone else: a save that is
// working with that copy now. A file system without locks holds none.
bool HeldByOthers(int descriptor, int operation)
{
    return ::flock(descriptor, operation | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A copy of the open file `from` beside `target`, complete and on the disk under its kept-copy
// name (`name`) with that name's folder entry, and locked for as long as its descriptor stays
// open. Until it is complete it has no name that the next open of the file would find (an
// unnamed file where the file system allows, a hidden ".sdt-save-" file elsewhere). -1 with
// errno set when it could not be made; nothing of it is left then.
int MakeKeptCopy(int from, const std::string& target, std::string& name)
{
    const std::string folder = save_steps::FolderOf(target);
    int copy = -1;
    std::string unfinished;
#ifdef O_TMPFILE
    copy = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;
#endif
    if (copy < 0) {
        unfinished = folder + "/.sdt-save-XXXXXX";
        copy = ::mkostemp(unfinished.data(), O_CLOEXEC);
        if (copy < 0)
            return -1;
    }
    // The lock only keeps the next open from taking a copy in use for a left-over one: where
    // the file system has no locks the save goes on without it.
    ::flock(copy, LOCK_EX);
    ShareLikeTheFile(from, copy);
    if (CopyFile(from, copy) && ::fsync(copy) == 0 && NameCopy(copy, unfinished, target, name)) {
        if (SyncFolder(folder))
            return copy;
        unfinished = name; // named, but its name may not be on the disk: it goes
    }
    const int error = errno;
    ::close(copy);
    if (!unfinished.empty())
        ::unlink(unfinished.c_str());
    errno = error;
    return -1;
}

// Whether the file open as `descriptor` holds exactly `text`.
bool HoldsText(int descriptor, std::string_view text)
{
    char chunk[65536];
    std::size_t compared = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return compared == text.size();
        const auto size = static_cast<std::size_t>(got);
        if (compared + size > text.size()
            || text.substr(compared, size) != std::string_view(chunk, size))
            return false;
        compared += size;
    }
}

} // namespace

std::string save_steps::FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string KeptCopyPrefix(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return save_steps::FolderOf(target) + "/." + name + std::string(KeptCopyMark);
}

bool save_steps::WriteInPlace(const std::string& target, const FileContent& content,
                              const std::function<bool()>& mayReplace)
{
    const Descriptor old(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (old.number < 0)
        FailWith(errno);
    std::string copyName;
    // Closed last: closing it lets go of the lock that tells the copy is in use.
    const Descriptor copy(MakeKeptCopy(old.number, target, copyName));
    if (copy.number < 0)
        FailWith(errno);
    const auto dropCopy = [&] {
        ::unlink(copyName.c_str());
        SyncFolder(FolderOf(target));
    };
    if (mayReplace && !mayReplace()) {
        dropCopy();
        return false;
    }
    // From here until the new text is on the disk the copy alone may hold the whole old text.
    // When the writing fails the old text goes back, and the copy stays when even that fails.
    const auto putBack = [&] {
        if (::ftruncate(old.number, 0) == 0 && CopyFile(copy.number, old.number)
            && ::fsync(old.number) == 0)
            dropCopy();
    };
    const int writer = ::dup(old.number);
    std::FILE* stream = writer < 0 || ::ftruncate(old.number, 0) != 0
                                || ::lseek(old.number, 0, SEEK_SET) < 0
                            ? nullptr
                            : ::fdopen(writer, "wb");
    bool written = false;
    try {
        written = stream && WriteContent(stream, content, true);
    } catch (...) {
        putBack();
        throw;
    }
    if (!written) {
        const int error = errno;
        if (!stream && writer >= 0)
            ::close(writer);
        putBack();
        FailWith(error);
    }
    dropCopy();
    return true;
}

std::vector<KeptCopy> LeftOverCopies(const std::string& path, std::string_view text)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return {};
    const std::string prefix = KeptCopyPrefix(resolved);
    const std::string folder = save_steps::FolderOf(resolved);
    const std::string namePrefix = prefix.substr(prefix.rfind('/') + 1);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return {};
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() == namePrefix.size() + KeptCopyLetters && name.starts_with(namePrefix))
            names.emplace_back(name);
    }
    ::closedir(listing);
    std::vector<KeptCopy> copies;
    for (const std::string& name : names) {
        const std::string copyPath = folder + "/" + name;
        const Descriptor opened(
            ::open(copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status { };
        // A copy a save holds is the one it is working with now.
        if (opened.number < 0 || ::fstat(opened.number, &status) != 0 || !S_ISREG(status.st_mode)
            || HeldByOthers(opened.number, LOCK_SH))
            continue;
        if (static_cast<std::size_t>(status.st_size) == text.size()
            && HoldsText(opened.number, text)) {
            ::unlink(copyPath.c_str());
            continue;
        }
        copies.push_back({ copyPath, static_cast<std::int64_t>(status.st_mtime),
                           static_cast<std::int64_t>(status.st_size) });
    }
    std::sort(copies.begin(), copies.end(), [](const KeptCopy& a, const KeptCopy& b) {
        return std::tie(b.modified, b.path) < std::tie(a.modified, a.path);
    });
    return copies;
}

void RemoveKeptCopies(const std::vector<KeptCopy>& copies)
{
    for (const KeptCopy& copy : copies) {
        const Descriptor opened(
            ::open(copy.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (opened.number >= 0 && !HeldByOthers(opened.number, LOCK_EX))
            ::unlink(copy.path.c_str());
    }
}

std::string InterruptedSaveMessage(const std::vector<KeptCopy>& copies)
{
    if (copies.empty())
        return {};
    const bool several = copies.size() > 1;
    return "A save of this file was interrupted, and the text it had before that save is kept in "
           + copies.front().path
           + (several ? " (the newest of " + std::to_string(copies.size()) + " copies kept)" : "")
           + ". Open the file with Load Data in the window to choose one, or remove the "
           + (several ? "copies" : "copy") + " to read the file as it is";
}

std::string ReadSavedFile(const std::string& path)
{
    std::string text = ReadWholeFile(path);
    const std::vector<KeptCopy> copies = LeftOverCopies(path, text);
    if (!copies.empty())
        throw Failure(InterruptedSaveMessage(copies));
    return text;
}
