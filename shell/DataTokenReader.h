#pragma once

#include <string_view>

// Reads a data file: a title line, then one stream of blank-separated tokens however they are
// spread over lines. The reader works on the file's bytes in memory and hands out views into
// them, so the bytes must outlive every view it returns.
//
// File conventions: a line ends at CR LF, at a line feed alone or at a carriage return alone, so
// files saved by any editor read alike; byte 26 ends the file; white space is every byte from 0
// to 32; only the blank separates tokens, so "12\t7" is one token.
class DataTokenReader {
public:
    explicit DataTokenReader(std::string_view bytes);

    // The bytes up to the first line end or the end of the file, unchanged and possibly empty.
    // Call it once, first.
    std::string_view ReadTitleLine();

    // Fills the buffer with the next line that holds a byte above 32, without its leading white
    // space; false at the end of the file.
    bool ReadDataLine();

    // The next token, or the empty text once the file is exhausted (and only then).
    std::string_view NextDataToken();

private:
    std::string_view ReadToLineEnd();

    std::string_view rest_; // bytes not yet read
    std::string_view buffer_; // part of the current line not yet handed out
};
