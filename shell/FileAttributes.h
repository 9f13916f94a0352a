#pragma once

#include <string>

// Gives the open file `to` every extended attribute of the file at `from` (its access control
// list among them: system.posix_acl_access), and takes away any it has that `from` lacks (a list
// inherited from its folder's default). False with errno set when an attribute could not be read,
// given or taken away (a security.* or trusted.* one the caller may not set, say): `to` then
// cannot stand in for `from`. A file system without extended attributes has none to copy.
// An unprivileged caller does not see trusted.* attributes, so it cannot keep those.
bool CopyExtendedAttributes(const std::string& from, int to);
