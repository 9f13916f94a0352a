#include "shell/FileAttributes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

namespace {

// A list of attribute names or an attribute's value, read with the getter the caller passes
// (getter(buffer, size) as listxattr and getxattr take them). Nothing with errno set when it
// could not be read; a value that grew between measuring and reading is measured again.
template <typename Getter> std::optional<std::string> ReadSized(Getter getter)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = getter(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : getter(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    errno = ERANGE;
    return std::nullopt;
}

// The names in a list as listxattr gives it, each ended by a null character.
std::vector<std::string> Names(const std::string& list)
{
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find('\0', start), list.size());
        if (end > start)
            names.emplace_back(list, start, end - start);
        start = end + 1;
    }
    return names;
}

bool NoAttributes(int error)
{
    return error == ENOTSUP || error == ENOSYS;
}

} // namespace

bool CopyExtendedAttributes(const std::string& from, int to)
{
    const char* source = from.c_str();
    const std::optional<std::string> fromList = ReadSized(
        [source](char* buffer, std::size_t size) { return ::listxattr(source, buffer, size); });
    if (!fromList && !NoAttributes(errno))
        return false;
    const std::vector<std::string> wanted = fromList ? Names(*fromList)
                                                     : std::vector<std::string>();
    for (const std::string& name : wanted) {
        const std::optional<std::string> value
            = ReadSized([source, &name](char* buffer, std::size_t size) {
                  return ::getxattr(source, name.c_str(), buffer, size);
              });
        if (!value) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        // An attribute the new file already has (a security label given by the system) is left
        // as it is: setting it again may be refused where keeping it is not.
        const std::optional<std::string> has
            = ReadSized([to, &name](char* buffer, std::size_t size) {
                  return ::fgetxattr(to, name.c_str(), buffer, size);
              });
        if (has == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    const std::optional<std::string> toList = ReadSized(
        [to](char* buffer, std::size_t size) { return ::flistxattr(to, buffer, size); });
    if (!toList)
        return NoAttributes(errno) && wanted.empty();
    for (const std::string& name : Names(*toList)) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()
            && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}
