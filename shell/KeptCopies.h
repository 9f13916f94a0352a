#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file that has to be written in place (its owner, group, other names or attributes could not
// be kept by a new file) is saved so that no kill or crash loses its text: a copy of the old
// text is made beside it under a name of its own, flushed to the disk with its folder entry, and
// only then is the file itself rewritten; the copy goes once the new text is on the disk. At
// every moment the file holds its whole old text, or its whole new text, or the copy holds the
// whole old text. The copy is ".NAME.sdt-backup-XXXXXX" in the file's folder (NAME the file's
// name, XXXXXX six random letters and digits), and the save holds a lock on it while it works,
// so a copy that nobody holds is one a save left behind.

// The start of the name of every copy kept of the file at `target` (its folder and
// ".NAME.sdt-backup-"); the copies' names add six letters and digits.
std::string KeptCopyPrefix(const std::string& target);

// A copy of a file's text that a save kept and did not remove.
struct KeptCopy {
    std::string path;
    std::int64_t modified = 0; // seconds since 1970, when the save made it
    std::int64_t bytes = 0;
};

// The copies that saves which did not end left beside the file at `path` (a symbolic link is
// followed), newest first; `text` is the file's content as just read. A copy whose text is the
// file's own is removed on the way: its save ended before it changed the file. A copy that a
// save is working with right now is none of them. Nothing when the folder cannot be read.
std::vector<KeptCopy> LeftOverCopies(const std::string& path, std::string_view text);

// Removes copies the user has chosen to drop (copies that nobody writes); the ones that cannot
// be removed stay.
void RemoveKeptCopies(const std::vector<KeptCopy>& copies);

// What to say about a file beside which a save left copies of its old text (copies newest
// first): where the newest copy is, and what to do.
std::string InterruptedSaveMessage(const std::vector<KeptCopy>& copies);

// A data file's content, read as a program without a question box opens a file (sdtfit, the
// comparison of files): ReadWholeFile, then a look for copies left by a save that did not end.
// Those equal to the file are removed; any other makes it throw Failure with
// InterruptedSaveMessage, since the file may hold only part of its text, and nothing is read.
std::string ReadSavedFile(const std::string& path);
