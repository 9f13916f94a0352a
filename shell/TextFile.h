#pragma once

#include <string>

// The message of a failed file step, from the operating system's error number: "File not found",
// "Invalid filename", "Too many open files", "File access denied", "Disk full", or
// "I/O error N" for anything else.
std::string IoFailureMessage(int errorNumber);

// The whole content of a file, read as bytes. Throws Failure with IoFailureMessage when the file
// cannot be opened or read (a directory reads as "File access denied").
std::string ReadWholeFile(const std::string& path);
