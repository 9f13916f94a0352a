#pragma once

#include "base/Failure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The records of a delimited text file (CSV, TSV) as experiment programs write them, parsed by
// libcsv (Debian's libcsv-dev): RFC 4180 quoting (a quoted field may hold the delimiter, line
// breaks and doubled quotes), blanks around an unquoted field dropped, any line ends (CR LF, LF,
// CR), blank lines skipped. The bytes arrive in blocks of any size, so a file of any length is
// read with the memory of one record. Every record knows the physical line it starts on.

// A fault of the file at a line and (when known, from 1) a column: a NUL byte, a field too long.
// The message names both ("line 7, column 3: ..."); a reader that knows the columns' names can
// say it again with the name.
class CsvFault : public Failure {
public:
    CsvFault(std::int64_t line, std::size_t column, std::string problem);
    std::int64_t line;
    std::size_t column; // 0 when not known
    std::string problem;
};

// "line 7, column 3 (\"response\"): " and the problem; the column and its name when given.
std::string PlaceText(std::int64_t line, std::size_t column = 0, std::string_view name = {});

// The field separator of a file from its first line: whichever of comma, tab and semicolon it
// holds most often outside quotes; comma when it holds none.
char SniffDelimiter(std::string_view firstBytes);

// The three bytes of a UTF-8 byte order mark; the reader skips them at the start.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The longest field the reader holds (an unterminated quote would otherwise gather the rest of
// the file into one field): 16 MiB.
inline constexpr std::size_t MaxCsvFieldBytes = std::size_t { 16 } << 20;

class CsvRecordReader {
public:
    // A column the reader does not keep.
    static constexpr std::uint32_t Dropped = 0xFFFFFFFFu;

    // One complete record: the line it starts on, how many fields it has and the text of the
    // kept ones (see Keep), as the file's bytes with the quoting removed.
    struct Record {
        std::int64_t line = 0;
        std::size_t fieldCount = 0;
        // Field(i) is the text of field i when it was kept and the record has it, else empty.
        std::string_view Field(std::size_t i) const
        {
            if (slots) {
                if (i >= slots->size() || (*slots)[i] == Dropped)
                    return {};
                i = (*slots)[i];
            }
            return i < fields.size() ? fields[i] : std::string_view();
        }
        // The column (from 1) of the first field past the first `width` that holds text; 0 when
        // there is none. With columns marked by Keep, `width` is the number marked.
        std::size_t FirstFilledAfter(std::size_t width) const;
        // The kept fields: by column, or (with slots) in the places slots gives the columns.
        std::vector<std::string_view> fields;
        const std::vector<std::uint32_t>* slots = nullptr;
        std::size_t filledBeyond = 0; // with slots: the first field past the marks with text
    };

    explicit CsvRecordReader(char delimiter);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    // Only the fields whose column is marked here keep their text (the others are counted and
    // dropped, which is what makes counting fast); of the fields past the marks a record only
    // knows the first that holds text. A record then holds as much as the marked columns need,
    // however wide the header. By default every field is kept. Called once, between Feeds.
    void Keep(const std::vector<bool>& columns);
    char Delimiter() const { return delimiter_; }

    // Feeds the next bytes and returns the records completed by them; the views stay valid
    // until the next call. Throws Failure naming the line (and column) for a NUL byte (a binary
    // file) and for a field longer than MaxCsvFieldBytes.
    const std::vector<Record>& Feed(std::string_view bytes);
    // The end of the input: the last record when it has no line end.
    const std::vector<Record>& Finish();

    // The physical line the next byte belongs to.
    std::int64_t Line() const { return line_; }

    struct Parser; // libcsv's state and the callbacks' view of this reader

private:
    void FeedBytes(std::string_view bytes);
    void FeedPiece(std::string_view piece, bool lineEnd);
    bool RecordOpen() const;

    std::unique_ptr<Parser> parser_;
    char delimiter_;
    std::vector<std::uint32_t> slots_; // per marked column: its place in a record, or Dropped
    std::size_t kept_ = 0; // the columns kept
    bool keepAll_ = true;
    bool started_ = false; // past a byte order mark
    std::string head_; // the first bytes, until they are known to be a byte order mark or not
    bool afterCarriageReturn_ = false; // the last block ended with CR: a LF next is its line end
    std::int64_t line_ = 1;
    std::int64_t recordLine_ = 1;
    bool nulSeen_ = false; // fields are searched for NUL bytes once the input has one
    std::size_t nulColumn_ = 0; // the column of a field with a NUL byte

    // The record being read: its kept fields' text in one buffer.
    std::string text_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_; // offset, size; per kept field
    std::size_t fieldCount_ = 0;
    std::size_t filledBeyond_ = 0;
    // The records completed by the current Feed, their text in buffers of their own (kept from
    // one Feed to the next, so that a long file is read without allocating for each record).
    struct Stored {
        std::int64_t line = 0;
        std::size_t fieldCount = 0;
        bool byColumn = true; // read before Keep
        std::size_t filledBeyond = 0;
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    std::vector<Stored> stored_;
    std::size_t storedCount_ = 0;
    std::vector<Record> done_;
    const std::vector<Record>& Completed();

    friend struct Parser;
};
