#pragma once

#include <string>
#include <vector>

// The message of a failed file step, from the operating system's error number: "File not found",
// "Invalid filename", "Too many open files", "File access denied", "Disk full", or
// "I/O error N" for anything else.
std::string IoFailureMessage(int errorNumber);

// Creates the file, or empties it when it exists, and writes each line followed by CR LF,
// checking every step. Throws Failure with IoFailureMessage at the first step that fails; the
// lines written before it stay in the file.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines);

// The whole content of a file, read as bytes. Throws Failure with IoFailureMessage when the file
// cannot be opened or read (a directory reads as "File access denied").
std::string ReadWholeFile(const std::string& path);
