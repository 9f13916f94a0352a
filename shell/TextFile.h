#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The message of a failed file step, from the operating system's error number: "File not found",
// "Invalid filename", "Too many open files", "File access denied", "Disk full", "The name is a
// symbolic link that leads back to itself" (a loop of links), or "I/O error N" for anything else.
std::string IoFailureMessage(int errorNumber);

// Appends bytes to the file being saved; false (errno set) when the writing failed.
using FileBytesWriter = std::function<bool(std::string_view bytes)>;
// What a save puts into the file: it hands every piece to `put` and returns false as soon as
// `put` does. It is called once per save, off the caller's thread when the caller works there.
using FileContent = std::function<bool(const FileBytesWriter& put)>;

// The one save of every file the programs write (data files, output, plots, printed PDF files,
// the tables of sdtfit --write-tables). It writes the content to a new file in the target's
// folder, checking every step, and only then renames it over the target (a symbolic link is
// followed, also a dangling one; a loop of links is refused with nothing written). The new file
// has no name until then where the file system allows (O_TMPFILE), so a crash leaves nothing
// behind, and it takes the old file's permissions and extended attributes (its access control
// list among them). A target the caller may not write is refused ("File access denied"). One
// whose owner, group, other names (hard links) or extended attributes the new file could not
// keep is written in place instead, after a copy of its old text is on the disk beside it (see
// KeptCopies.h): a failure puts the old text back, and a kill or a crash part-way leaves the
// copy for the next open of the file to find. Throws Failure with IoFailureMessage at the first
// step that fails, and the old file stays as it was. A target that is not a regular file (a
// device, a pipe) is written in place; a pipe that no program reads fails with
// NotRegularFileMessage instead of waiting for a reader.
//
// mayReplace, when given, is asked once the new text is complete, just before it replaces the
// target (before anything is written to a device or in place): when it answers false nothing is
// replaced and the answer is false.
bool WriteFile(const std::string& path, const FileContent& content,
               const std::function<bool()>& mayReplace = {});

// WriteFile of the given bytes, as they are.
bool WriteFileBytes(const std::string& path, std::string_view bytes,
                    const std::function<bool()>& mayReplace = {});

// WriteFile of lines of text, each followed by CR LF.
bool WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   const std::function<bool()>& mayReplace = {});

// The largest file ReadWholeFile accepts: 256 MiB, five times a data file of 1,000,000 conditions
// with ten-digit counts. Without a limit a device that never ends (/dev/zero, /dev/full) would be
// read until memory runs out.
constexpr std::size_t MaxReadFileBytes = std::size_t { 256 } << 20;

// The message for a name that is not a regular file (a pipe, a device, a socket).
constexpr std::string_view NotRegularFileMessage = "Not a regular file";

// A regular file opened for reading (a descriptor the caller closes), with its size in `size`.
// It is opened without waiting, so a pipe with no writer cannot hold the caller up. Throws Failure
// with IoFailureMessage when it cannot be opened (a directory reads as "File access denied"), and
// NotRegularFileMessage for a pipe, device or socket.
int OpenRegularFile(const std::string& path, std::int64_t& size);

// The whole content of a file, read as bytes. Throws Failure with IoFailureMessage when the file
// cannot be opened or read (a directory reads as "File access denied"), NotRegularFileMessage
// for a pipe, device or socket (without waiting for a pipe's writer), and "Out of memory" when
// it holds more than MaxReadFileBytes.
std::string ReadWholeFile(const std::string& path);
