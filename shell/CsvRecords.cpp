/*
 * Cuts the incoming blocks into physical lines and passes them to libcsv, whose callbacks gather
 * field text and store finished records. A record may span several lines and blocks, so its state
 * stays in the reader between calls. Once a block is consumed, the stored records are exposed as
 * views into their own buffers, which the next call reuses. Feed is called for each block in
 * order, then Finish once for a last record without a line end.
 */
#include "shell/CsvRecords.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstring>

struct CsvRecordReader::Parser {
    csv_parser state {};
    CsvRecordReader* reader = nullptr;

    // libcsv calls this at the end of each field. A field is counted even when its text is
    // dropped, so column numbers and the record's field count stay those of the file.
    static void Field(void* text, std::size_t size, void* data)
    {
        CsvRecordReader& r = *static_cast<Parser*>(data)->reader;
        const std::size_t column = r.fieldCount_++;
        const char* bytes = static_cast<const char*>(text);
        // The first column with a NUL is only noted here; FeedPiece or Finish throws once libcsv
        // has returned, so that no exception passes through its C code.
        if (r.nulSeen_ && size > 0 && bytes && std::memchr(bytes, 0, size) && r.nulColumn_ == 0)
            r.nulColumn_ = column + 1;
        std::size_t slot = column;
        if (!r.keepAll_) {
            if (column >= r.slots_.size()) {
                if (size > 0 && r.filledBeyond_ == 0)
                    r.filledBeyond_ = column + 1;
                return;
            }
            slot = r.slots_[column];
            if (slot == Dropped)
                return;
        }
        // Places passed over by the growth get the span { 0, 0 }, which reads as an empty field.
        if (r.spans_.size() <= slot)
            r.spans_.resize(slot + 1, { 0, 0 });
        r.spans_[slot] = { r.text_.size(), size };
        if (size > 0)
            r.text_.append(bytes, size);
    }

    static void RecordEnd(int, void* data)
    {
        CsvRecordReader& r = *static_cast<Parser*>(data)->reader;
        if (r.stored_.size() <= r.storedCount_)
            r.stored_.emplace_back();
        Stored& s = r.stored_[r.storedCount_++];
        s.line = r.recordLine_;
        s.fieldCount = r.fieldCount_;
        s.byColumn = r.keepAll_;
        s.filledBeyond = r.filledBeyond_;
        // The swap hands the text over without copying and takes back the buffer of an earlier
        // record, whose capacity is used again once its old text is cleared.
        s.text.swap(r.text_);
        r.text_.clear();
        s.spans.assign(r.spans_.begin(), r.spans_.end());
        // Before Keep, kept_ is 0 and the spans start out empty. After it, each kept column has an
        // empty span from the start, so a short record cannot show a field of the previous one.
        r.spans_.assign(r.kept_, { 0, 0 });
        r.fieldCount_ = 0;
        r.filledBeyond_ = 0;
    }
};

namespace {

int SpaceOnly(unsigned char c)
{
    return c == ' ';
}

} // namespace

// The base class is initialised first, so the message is built from what before the last
// initialiser moves it away.
CsvFault::CsvFault(std::int64_t atLine, std::size_t atColumn, std::string what)
    : Failure(PlaceText(atLine, atColumn) + what)
    , line(atLine)
    , column(atColumn)
    , problem(std::move(what))
{
}

std::string PlaceText(std::int64_t line, std::size_t column, std::string_view name)
{
    std::string text = "line " + std::to_string(line);
    if (column > 0) {
        text += ", column " + std::to_string(column);
        if (!name.empty())
            text += " (\"" + std::string(name) + "\")";
    }
    return text + ": ";
}

// A doubled quote flips the state twice and so leaves it unchanged. For the line a;b;c,d the
// counts are comma 1, tab 0, semicolon 2, and the semicolon wins.
char SniffDelimiter(std::string_view firstBytes)
{
    std::array<std::size_t, 3> counts {};
    constexpr std::array<char, 3> candidates { ',', '\t', ';' };
    bool quoted = false;
    for (char c : firstBytes) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                counts[i] += c == candidates[i] ? 1u : 0u;
        }
    }
    std::size_t best = 0;
    // Only a strictly greater count replaces the best, so a tie goes to the earlier candidate:
    // comma, then tab, then semicolon.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

CsvRecordReader::CsvRecordReader(char delimiter)
    : parser_(std::make_unique<Parser>())
    , delimiter_(delimiter)
{
    // The callbacks reach the reader through this pointer, so the reader must stay at one address;
    // this is why it cannot be copied.
    parser_->reader = this;
    if (csv_init(&parser_->state, 0) != 0)
        throw Failure(std::string(OutOfMemoryMessage));
    csv_set_delim(&parser_->state, static_cast<unsigned char>(delimiter));
    // A tab between fields is no blank to trim. Otherwise libcsv's own test of blanks (space and
    // tab) is kept: a function of ours would be called for every byte.
    if (delimiter == '\t')
        csv_set_space_func(&parser_->state, SpaceOnly);
    // The entry buffer grows in steps of 4 KiB, not of libcsv's 128 bytes.
    csv_set_blk_size(&parser_->state, 4096);
}

CsvRecordReader::~CsvRecordReader()
{
    csv_free(&parser_->state);
}

std::size_t CsvRecordReader::Record::FirstFilledAfter(std::size_t width) const
{
    // For a record read after Keep, the answer was noted while parsing and width is not used,
    // because the fields past the marks were never stored.
    if (slots)
        return filledBeyond;
    for (std::size_t i = width; i < fields.size(); ++i)
        if (!fields[i].empty())
            return i + 1;
    return 0;
}

void CsvRecordReader::Keep(const std::vector<bool>& columns)
{
    // Marks of true, false, true give the places 0, Dropped, 1 and a kept_ of 2.
    slots_.assign(columns.size(), Dropped);
    kept_ = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i])
            slots_[i] = static_cast<std::uint32_t>(kept_++);
    // The record under way keeps the fields it has, in their new places.
    std::vector<std::pair<std::size_t, std::size_t>> spans(kept_, { 0, 0 });
    // Only the spans move; the bytes stay in text_, where those of a dropped column lie unused
    // until the record ends. Text already seen past the marks is noted here, as Field does for
    // later columns.
    for (std::size_t column = 0; column < spans_.size(); ++column) {
        if (column >= slots_.size()) {
            if (spans_[column].second > 0 && filledBeyond_ == 0)
                filledBeyond_ = column + 1;
        } else if (slots_[column] != Dropped) {
            spans[slots_[column]] = spans_[column];
        }
    }
    spans_ = std::move(spans);
    keepAll_ = false;
}

// The views are made only after the whole block is parsed: while records are still being added,
// stored_ may grow and move its strings, which would leave earlier views dangling.
const std::vector<CsvRecordReader::Record>& CsvRecordReader::Completed()
{
    done_.resize(storedCount_);
    for (std::size_t i = 0; i < storedCount_; ++i) {
        const Stored& s = stored_[i];
        Record& r = done_[i];
        r.line = s.line;
        r.fieldCount = s.fieldCount;
        r.slots = s.byColumn ? nullptr : &slots_;
        r.filledBeyond = s.filledBeyond;
        r.fields.resize(s.spans.size());
        for (std::size_t k = 0; k < s.spans.size(); ++k)
            r.fields[k] = std::string_view(s.text.data() + s.spans[k].first, s.spans[k].second);
    }
    return done_;
}

const std::vector<CsvRecordReader::Record>& CsvRecordReader::Feed(std::string_view bytes)
{
    storedCount_ = 0;
    if (bytes.empty())
        return Completed();
    // Once set, the flag stays set, because a field holding the NUL may end only in a later block.
    if (std::memchr(bytes.data(), 0, bytes.size()))
        nulSeen_ = true;
    if (!started_) {
        // A byte order mark is left out; it may arrive split over blocks.
        const std::size_t take = std::min(bytes.size(), Utf8ByteOrderMark.size() - head_.size());
        // If the blocks are EF and then BB BF 61, the first call holds back one byte and returns
        // no records; the second takes two more, completes the mark and leaves 61 to be parsed.
        head_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (head_.size() < Utf8ByteOrderMark.size() && Utf8ByteOrderMark.starts_with(head_))
            return Completed();
        started_ = true;
        // Held bytes that turn out to be no mark are data, and must be parsed before the rest of
        // the block.
        if (head_ != Utf8ByteOrderMark)
            FeedBytes(head_);
        head_.clear();
    }
    FeedBytes(bytes);
    return Completed();
}

const std::vector<CsvRecordReader::Record>& CsvRecordReader::Finish()
{
    storedCount_ = 0;
    // An input shorter than the mark may still be held in head_, so it is parsed now.
    if (!started_) {
        started_ = true;
        FeedBytes(head_);
    }
    // csv_fini closes a last record that has no line end, which runs the callbacks again; hence
    // the second check for a NUL afterwards.
    csv_fini(&parser_->state, Parser::Field, Parser::RecordEnd, parser_.get());
    if (nulColumn_ != 0)
        throw CsvFault(line_, nulColumn_, "a NUL byte: this is a binary file, not CSV text");
    return Completed();
}

// The bytes go to libcsv one physical line at a time, so that every record knows its line.
void CsvRecordReader::FeedBytes(std::string_view bytes)
{
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    if (afterCarriageReturn_ && n > 0) {
        // The LF of a CR LF split between two blocks: the line has already ended.
        afterCarriageReturn_ = false;
        if (bytes[0] == '\n') {
            // The LF still goes to libcsv, but with lineEnd false, since the CR has already
            // advanced line_.
            FeedPiece(bytes.substr(0, 1), false);
            pos = 1;
        }
    }
    const char* data = bytes.data();
    std::size_t nextFeed = 0; // where the next LF is (n: none); searched again once passed
    bool feedKnown = false;
    while (pos < n) {
        // The position of the next LF is kept across turns. In a file with CR line ends alone, the
        // rest of the block would otherwise be searched again for every line.
        if (!feedKnown || nextFeed < pos) {
            const void* lf = std::memchr(data + pos, '\n', n - pos);
            nextFeed = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : n;
            feedKnown = true;
        }
        // The search for a CR stops at the next LF, so whichever ends the line first is found.
        const void* cr = std::memchr(data + pos, '\r', nextFeed - pos);
        std::size_t end = n;
        bool lineEnd = false;
        if (cr) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            lineEnd = true;
            // CR LF is one line end: in "a\r\nb" the CR is at 1, the piece ends at 3, and line_
            // advances once. A CR as the block's last byte counts as a line end at once, and the
            // flag keeps an LF that opens the next block from counting again.
            if (at + 1 < n && data[at + 1] == '\n') {
                end = at + 2;
            } else {
                end = at + 1;
                afterCarriageReturn_ = end == n;
            }
        } else if (nextFeed < n) {
            end = nextFeed + 1;
            lineEnd = true;
        }
        FeedPiece(bytes.substr(pos, end - pos), lineEnd);
        pos = end;
    }
}

// A record is under way after its first field, within a field's bytes, or just after an opening
// quote with nothing gathered yet, which only quoted shows.
bool CsvRecordReader::RecordOpen() const
{
    return fieldCount_ > 0 || parser_->state.entry_pos > 0 || parser_->state.quoted != 0;
}

void CsvRecordReader::FeedPiece(std::string_view piece, bool lineEnd)
{
    if (!RecordOpen())
        recordLine_ = line_;
    csv_parser& p = parser_->state;
    const std::size_t used
        = csv_parse(&p, piece.data(), piece.size(), Parser::Field, Parser::RecordEnd, parser_.get());
    // libcsv stops early only on an error, so a short count means that the piece was not fully
    // parsed.
    if (used != piece.size()) {
        if (csv_error(&p) == CSV_ENOMEM)
            throw Failure(std::string(OutOfMemoryMessage));
        throw CsvFault(line_, fieldCount_ + 1, csv_strerror(csv_error(&p)));
    }
    if (nulColumn_ != 0)
        throw CsvFault(line_, nulColumn_, "a NUL byte: this is a binary file, not CSV text");
    // entry_pos is the size of the field still being gathered. The fault names the line where the
    // record began, as line_ may be far beyond it by now.
    if (p.entry_pos > MaxCsvFieldBytes)
        throw CsvFault(recordLine_, fieldCount_ + 1,
                       "a field longer than 16 MB: is a quote that opens it never closed?");
    // The line is advanced only after parsing, so that faults found in this piece name the line
    // they are on.
    if (lineEnd)
        ++line_;
}
