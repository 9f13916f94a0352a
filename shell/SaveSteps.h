#pragma once

#include "shell/TextFile.h"

#include <cstdio>
#include <functional>
#include <string>

// The steps that the save of a new file (TextFile.cpp) and the save in place with a kept copy
// (KeptCopies.cpp) share; nothing outside those two uses them.
namespace save_steps {

// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Writes the content to an open stream and closes it, checking every step (and flushing the
// file to the disk when `sync`). False with errno set at the first step that fails.
bool WriteContent(std::FILE* opened, const FileContent& content, bool sync);

// Writes the existing regular file `target` in place, keeping a copy of its old text beside it
// until the new text is on the disk (KeptCopies.h). Throws Failure at a step that fails, with
// the old text back in place; false when mayReplace answered false.
bool WriteInPlace(const std::string& target, const FileContent& content,
                  const std::function<bool()>& mayReplace);

} // namespace save_steps
