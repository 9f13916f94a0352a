/*
 * Turns a file of trials, one to a row, into tables of counts by group, condition, stimulus and
 * response category. CountTrials draws the source in blocks through ReadRecords, gives each
 * distinct raw value of a mapped column a number in a LevelTable, and tallies rows under a key
 * packed from those numbers. What a number stands for may be settled only after the last row, so
 * the tally is turned into ordered tables at the end. SurveyTrials uses the same reading path
 * without a mapping, to collect column names, preview rows and distinct values. Single rows that
 * cannot be used are noted and left out, while faults of the whole file throw Failure. Both
 * functions use up the source they are given.
 */
#include "shell/TrialCounts.h"

#include "shell/CsvRecords.h"
#include "shell/TextEncoding.h"
#include "shell/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

namespace {

// Blocks of 1 MiB: few enough calls, and the memory of a reader stays small.
constexpr std::size_t BlockBytes = std::size_t { 1 } << 20;

// Levels a column of the stimulus may have before it is taken for the wrong column; the rating,
// the response and the condition may have many more.
constexpr std::uint32_t MaxStimulusLevels = 255;
// The limits are tied to the key that CountTrials packs: a stimulus number of at most 254 fits its
// 8 bits, and a response or condition number of at most 65534 fits its 16. A higher limit needs a
// wider field there, or one level's bits would run into the next field and counts would be mixed
// up.
constexpr std::uint32_t MaxLevels = 65535;
// Group numbers take the 24 bits above bit 40 of the packed key, which together fill its 64 bits.
constexpr std::uint32_t MaxGroups = (1u << 24) - 1;

// With is_transparent here and in std::equal_to<>, a map of strings is searched by a string_view
// without building a string for each row. This works because the standard gives a string and a
// view of the same text the same hash.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const
    {
        return std::hash<std::string_view> {}(text);
    }
};
template <typename Value>
using StringMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

// The values of a group's columns as a key: held as strings, looked up by the views of a row's
// fields. A tuple, so that no bytes within the values can make two groups one.
struct GroupHash {
    using is_transparent = void;
    // Takes the stored vector of strings as well as the row's vector of views; both must hash
    // alike or a lookup would miss an existing group. The running hash is multiplied before each
    // value is mixed in, so the order of the values matters too.
    template <typename Values> std::size_t operator()(const Values& values) const
    {
        std::size_t hash = values.size();
        for (const auto& value : values)
            hash = hash * 1000003u ^ std::hash<std::string_view> {}(value);
        return hash;
    }
};
struct GroupEqual {
    using is_transparent = void;
    template <typename A, typename B> bool operator()(const A& a, const B& b) const
    {
        // The form with both end iterators also compares the lengths, so a key that is only the
        // beginning of another is not equal to it.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](std::string_view x, std::string_view y) { return x == y; });
    }
};
using GroupMap = std::unordered_map<std::vector<std::string>, std::uint32_t, GroupHash, GroupEqual>;

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string Thousands(std::int64_t n)
{
    std::string digits = std::to_string(n);
    // Commas go in from the right, so the places still to come do not shift: 1234567 becomes
    // 1234,567 at i = 4 and 1,234,567 at i = 1. Up to three digits the loop does not run, and a
    // negative number stays without commas.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0 && digits[0] != '-'; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::string Plural(std::int64_t n, std::string_view one, std::string_view many)
{
    return Thousands(n) + " " + std::string(n == 1 ? one : many);
}

// The levels as a list for a message: "1", "2" and "3".
std::string ListOf(const std::vector<std::string>& texts, std::size_t atMost = 12)
{
    std::string list;
    for (std::size_t i = 0; i < texts.size() && i < atMost; ++i) {
        if (i > 0)
            list += ", ";
        list += Quoted(texts[i]);
    }
    // With 15 texts and a limit of 12, twelve are listed and the message ends in "and 3 more".
    if (texts.size() > atMost)
        list += " and " + std::to_string(texts.size() - atMost) + " more";
    return list;
}

// Two levels are the same when their texts are, or when both are numbers of the same value
// (a rating written "1" in one row and "1.0" in another).
bool SameLevel(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Words reach this point only when their texts differ, and then yield no number and are not
    // the same. "+1", "1.0" and "1e0" all give the double 1 and are one level.
    const std::optional<double> x = LevelNumber(a), y = LevelNumber(b);
    return x && y && *x == *y;
}

// What a level of a mapped column stands for.
enum LevelStatus : int {
    // Both values are negative because a status of 0 or more is the level's final place: 0 or 1
    // for the two sides of a stimulus or response, otherwise the index of the category or
    // condition. The end of CountTrials uses it directly as an index.
    Rejected = -1, // a row with it cannot be used
    Pending = -2, // known only once the whole file has been read
};

// The distinct values of one mapped column, numbered as they first appear.
struct LevelTable {
    std::string column;
    std::size_t position = 0; // the column's place in the header, from 0
    std::uint32_t limit = MaxLevels;
    StringMap<std::uint32_t> index;
    // These vectors run in parallel, all indexed by the level's number: the bytes as read, their
    // decoded text, the line of first sight, the rows seen and the status. An entry must be added
    // to all of them together.
    std::vector<std::string> raw, text;
    std::vector<std::int64_t> firstLine, rows;
    std::vector<int> status;
    // The last level looked up: neighbouring rows mostly share their value.
    std::string lastRaw;
    std::uint32_t lastIndex = 0;
    // Needed because lastRaw begins empty: without the flag an empty first value would match it
    // and return level 0 before any level exists.
    bool haveLast = false;

    // The level's number; new levels get their status from classify(text).
    template <typename Classify>
    std::uint32_t Find(std::string_view value, std::int64_t line, Classify&& classify)
    {
        std::uint32_t i;
        if (haveLast && value == lastRaw) {
            i = lastIndex;
        } else {
            const auto found = index.find(value);
            if (found != index.end()) {
                i = found->second;
            } else {
                // Checked before the level is added, so the highest number given out is limit - 1.
                if (raw.size() >= limit)
                    throw Failure(PlaceText(line, position + 1, column) + "more than "
                                  + std::to_string(limit)
                                  + " different values: is this the right column?");
                i = static_cast<std::uint32_t>(raw.size());
                index.emplace(std::string(value), i);
                raw.emplace_back(value);
                // Decoding and classifying are done once for each distinct raw value, not for each
                // row; later rows only read the stored status. That keeps the cost of a long file
                // down to a comparison or a hash lookup per column.
                text.push_back(DecodeTextLine(value));
                firstLine.push_back(line);
                rows.push_back(0);
                // classify gets the decoded text and may throw, which ends the whole count. Its
                // answer holds for every later row with the same bytes.
                status.push_back(classify(text.back(), line));
            }
            lastRaw.assign(value);
            lastIndex = i;
            haveLast = true;
        }
        // Counts each row that gets as far as this lookup, also one that is then left out because
        // of this or a later column. So the row numbers listed in the messages of ResolveTwoLevels
        // can be higher than the trials counted.
        ++rows[i];
        return i;
    }
};

// The decoded names of the header record and the line it stands on, which the messages point back
// to.
struct HeaderColumns {
    std::int64_t line = 1;
    std::vector<std::string> names;

    std::size_t Find(const std::string& name) const
    {
        std::size_t found = names.size();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != name)
                continue;
            // The scan goes on after a match, so that a name found twice is refused instead of
            // quietly taking the first column. Two columns of the same name do no harm as long as
            // nobody asks for that name. names.size() stands for "not found yet".
            if (found != names.size())
                throw Failure(PlaceText(line, i + 1, name) + "a second column named "
                              + Quoted(name) + " (the first is column "
                              + std::to_string(found + 1) + "): rename one of them");
            found = i;
        }
        if (found == names.size()) {
            std::vector<std::string> shown;
            for (const std::string& n : names)
                shown.push_back(n);
            throw Failure(PlaceText(line) + "the header has no column " + Quoted(name)
                          + "; its columns are " + ListOf(shown, 40));
        }
        return found;
    }
};

// Reads a source block by block into a record reader; calls onRecords for what each block
// completes.
template <typename OnRecords>
void ReadRecords(TrialSource& source, const TrialProgress& progress, OnRecords&& onRecords,
                 std::unique_ptr<CsvRecordReader>& reader)
{
    // The reader belongs to the caller, because onRecords asks it for its line or sets its columns
    // while records still arrive. It is null until start has made it, and start runs before the
    // first call of onRecords.
    std::vector<char> block(BlockBytes);
    std::int64_t read = 0;
    // The first bytes wait until the header line is whole (or 64 KiB are there): the delimiter
    // is told from it, and a pipe may hand it over in pieces.
    std::string head;
    auto start = [&](const std::string& first) {
        const std::string_view bytes = first;
        std::string_view text = bytes;
        // The mark is taken off only for choosing the delimiter; the reader is fed the bytes with
        // the mark still on them.
        if (text.starts_with(Utf8ByteOrderMark))
            text.remove_prefix(Utf8ByteOrderMark.size());
        reader = std::make_unique<CsvRecordReader>(SniffDelimiter(text));
        // The header line on its own first, so that a fault in a later line can name its
        // column; but a binary file (a NUL byte in the first block) is said to be one before
        // its first line is taken for a header.
        const std::size_t end = bytes.find_first_of("\r\n");
        const bool binary = std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
        // For "a,b\r\n1,2" the line end is found at 3 and the split is 4: the first piece is
        // "a,b\r" and the second "\n1,2", so a CR LF pair is cut in two. When there is no line
        // end, or a NUL byte is present, everything goes into the first piece and the second is
        // empty.
        const std::size_t split
            = end == std::string_view::npos || binary ? bytes.size() : end + 1;
        onRecords(reader->Feed(bytes.substr(0, split)));
        onRecords(reader->Feed(bytes.substr(split)));
    };
    for (;;) {
        // A source may return fewer bytes than asked for; only 0 means the end.
        const std::size_t got = source.read(block.data(), block.size());
        if (got == 0)
            break;
        read += static_cast<std::int64_t>(got);
        const std::string_view bytes(block.data(), got);
        if (reader) {
            onRecords(reader->Feed(bytes));
        } else {
            head.append(bytes);
            // The size limit keeps a file without line breaks from being gathered whole in memory
            // before its first byte is parsed.
            if (head.find_first_of("\r\n") != std::string::npos || head.size() >= (64u << 10)) {
                start(head);
                head.clear();
            }
        }
        // Asked after each block with the bytes read so far, once the block's records have been
        // handled. An answer of false leaves by exception, so a cancelled count never returns half
        // a result.
        if (progress && !progress(read))
            throw TrialsCancelled {};
    }
    // A source that ended before any line break, an empty one included, has not been started yet.
    // Starting it here means that the reader exists whenever this function returns normally, which
    // SurveyTrials relies on.
    if (!reader)
        start(head);
    onRecords(reader->Finish());
}

std::string DecodedField(std::string_view raw)
{
    return DecodeTextLine(raw);
}

[[noreturn]] void FailEmptyFile()
{
    throw Failure(PlaceText(1)
                  + "the file is empty: a trial file begins with a header row that names its "
                    "columns, then one row per trial");
}

[[noreturn]] void FailNoRows(const HeaderColumns& header, std::int64_t nextLine)
{
    throw Failure(PlaceText(nextLine) + "no trials: the file has its header (line "
                  + std::to_string(header.line) + ") and no rows after it");
}

// Checks the shape of a row against the header: the message of a row that cannot be used, or
// nothing.
std::optional<std::string> ShapeFault(const CsvRecordReader::Record& record,
                                      const HeaderColumns& header)
{
    const std::size_t width = header.names.size();
    // The place named is the first column that is missing: with four header columns and a row of
    // two fields it is column 3, whose name is header.names[2].
    if (record.fieldCount < width)
        return PlaceText(record.line, record.fieldCount + 1, header.names[record.fieldCount])
               + Plural(static_cast<std::int64_t>(record.fieldCount), "field", "fields")
               + " where the header (line " + std::to_string(header.line) + ") has "
               + std::to_string(width) + ": this column and those after it are missing";
    // Extra fields are a fault only when one of them holds text. A row that merely ends in surplus
    // delimiters returns no message and is counted like the others.
    if (const std::size_t column = record.FirstFilledAfter(width); column > 0)
        return PlaceText(record.line, column)
               + Plural(static_cast<std::int64_t>(record.fieldCount), "field", "fields")
               + " where the header (line " + std::to_string(header.line) + ") has "
               + std::to_string(width) + ": column " + std::to_string(column)
               + " is not in the header (a delimiter inside a field without quotes?)";
    return std::nullopt;
}

// Checks what can be told from the mapping alone, before anything is read; whether the columns and
// levels exist in the file is found out later.
void CheckMapping(const TrialMapping& m)
{
    if (m.stimulus.empty() || m.signal.empty())
        throw Failure("the stimulus column and its signal level must be given");
    // The two sides are equal when neither column is given and also when both are, so this one
    // test refuses both cases.
    if (m.response.empty() == m.rating.empty())
        throw Failure("give either a response column with its yes level or a rating column");
    if (!m.response.empty() && m.yes.empty())
        throw Failure("the yes level of the response column must be given");
    // Compared as levels, not as texts: "1" and "1.0" are refused too, since a row with either
    // would match the signal first and noise would never be counted.
    if (!m.noise.empty() && SameLevel(m.noise, m.signal))
        throw Failure("the signal and noise levels must differ, not both " + Quoted(m.signal));
    if (!m.no.empty() && SameLevel(m.no, m.yes))
        throw Failure("the yes and no levels must differ, not both " + Quoted(m.yes));
    // LevelIndex returns the first match, so a level given twice would leave its second place with
    // no trials for good.
    auto distinct = [](const std::vector<std::string>& levels, std::string_view what) {
        for (std::size_t i = 0; i < levels.size(); ++i)
            for (std::size_t k = 0; k < i; ++k)
                if (SameLevel(levels[i], levels[k]))
                    throw Failure(std::string(what) + " " + Quoted(levels[i])
                                  + " is given twice");
    };
    distinct(m.ratingLevels, "the rating level");
    distinct(m.conditionLevels, "the condition");
    // One column, one role.
    std::vector<std::pair<std::string, std::string>> roles { { m.stimulus, "stimulus" } };
    if (!m.response.empty())
        roles.emplace_back(m.response, "response");
    if (!m.rating.empty())
        roles.emplace_back(m.rating, "rating");
    if (!m.condition.empty())
        roles.emplace_back(m.condition, "condition");
    // Each grouping column is a role of its own, so naming the same column twice in the grouping
    // is refused as well.
    for (const std::string& by : m.by)
        roles.emplace_back(by, "grouping");
    for (std::size_t i = 0; i < roles.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (roles[i].first == roles[k].first)
                throw Failure("the column " + Quoted(roles[i].first) + " is both the "
                              + roles[k].second + " and the " + roles[i].second + " column");
}

// The index in `levels` of a text, or Rejected.
int LevelIndex(const std::vector<std::string>& levels, std::string_view text)
{
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (SameLevel(levels[i], text))
            return static_cast<int>(i);
    return Rejected;
}

// The two levels of a stimulus or response column: which raw level is the one named (1) and
// which the other (0), once the file is read. Without the other level named, it is the one other
// level there is.
void ResolveTwoLevels(LevelTable& table, std::int64_t headerLine, std::string_view named,
                      std::string_view other, std::string_view namedRole,
                      std::string_view otherRole, std::string_view nameOther,
                      std::string& namedLevel, std::string& otherLevel)
{
    const std::string place = PlaceText(headerLine, table.position + 1, table.column);
    // Sorts the raw levels by the status they got while reading. One level can have several
    // spellings, so each list may hold more than one number.
    std::vector<std::uint32_t> namedAt, pending, otherAt;
    for (std::uint32_t i = 0; i < table.raw.size(); ++i) {
        if (table.status[i] == 1)
            namedAt.push_back(i);
        else if (table.status[i] == 0)
            otherAt.push_back(i);
        else if (table.status[i] == Pending)
            pending.push_back(i);
    }
    // Built only when a message needs it: each level with its rows and the line where it first
    // appeared.
    auto levelsList = [&] {
        std::string list;
        for (std::uint32_t i = 0; i < table.raw.size(); ++i) {
            if (i > 0)
                list += ", ";
            list += Quoted(table.text[i]) + " (" + Plural(table.rows[i], "row", "rows")
                    + ", first at line " + std::to_string(table.firstLine[i]) + ")";
        }
        return list;
    };
    if (namedAt.empty())
        throw Failure(place + "no row has the " + std::string(namedRole) + " level "
                      + Quoted(named) + "; the column's levels are " + levelsList());
    // The name reported is the file's first spelling, which can differ from the one in the
    // mapping, for example "1.0" where "1" was asked for.
    namedLevel = table.text[namedAt.front()];
    // With both levels named, every status was decided during the reading and nothing is pending,
    // so only the name remains to be found.
    if (!other.empty()) {
        if (otherAt.empty())
            throw Failure(place + "no row has the " + std::string(otherRole) + " level "
                          + Quoted(other) + "; the column's levels are " + levelsList());
        otherLevel = table.text[otherAt.front()];
        return;
    }
    // The one other level (levels that are the same number are one level).
    std::vector<std::uint32_t> distinct;
    // Gathers one number for each different value: pending levels "0", "0.0" and "2" give two
    // entries, for "0" and "2".
    for (std::uint32_t i : pending) {
        const bool same = std::any_of(distinct.begin(), distinct.end(), [&](std::uint32_t k) {
            return SameLevel(table.text[k], table.text[i]);
        });
        if (!same)
            distinct.push_back(i);
    }
    if (distinct.empty())
        throw Failure(place + "every row has the " + std::string(namedRole) + " level "
                      + Quoted(named) + ": there are no " + std::string(otherRole)
                      + " trials (is this the right column?)");
    // More than one other level leaves it open which is meant, so the count stops. The message
    // points at the line where the second of them first appeared, which is the column's third
    // level.
    if (distinct.size() > 1) {
        const std::uint32_t third = distinct[1];
        throw Failure(PlaceText(table.firstLine[third], table.position + 1, table.column)
                      + "a third level " + Quoted(table.text[third]) + ": the column has "
                      + std::to_string(table.raw.size()) + " levels, " + levelsList() + "; the "
                      + std::string(namedRole) + " level is " + Quoted(named) + ": "
                      + std::string(nameOther) + " and rows with any other level are left out");
    }
    otherLevel = table.text[distinct.front()];
    // Every spelling gets status 0, not only the one whose name is kept, because the tally holds
    // separate counts for each raw spelling.
    for (std::uint32_t i : pending)
        table.status[i] = 0;
}

// Levels without a given order: numbers by value (levels of the same value merged), texts after
// them in byte order. Sets each raw level's status to its place; returns the ordered names.
std::vector<std::string> OrderLevels(LevelTable& table)
{
    std::vector<std::uint32_t> order(table.raw.size());
    std::iota(order.begin(), order.end(), 0u);
    // LevelLess puts numbers of equal value next to each other, so comparing with the last name
    // kept is enough to merge them below. Sorting numbers instead of texts leaves the table's
    // parallel vectors as they are.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return LevelLess(table.text[a], table.text[b]);
    });
    std::vector<std::string> names;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t i = order[k];
        if (table.status[i] != Pending)
            continue;
        // Raw levels "2", "1" and "1.0" come in the order "1", "1.0", "2": the first two get place
        // 0, the last place 1, and the names are "1" and "2".
        if (!names.empty() && SameLevel(names.back(), table.text[i])) {
            table.status[i] = static_cast<int>(names.size() - 1);
            continue;
        }
        table.status[i] = static_cast<int>(names.size());
        names.push_back(table.text[i]);
    }
    return names;
}

std::size_t ReadSome(int descriptor, char* buffer, std::size_t size)
{
    // Loops only when a signal interrupted the call before it read anything. Any other error
    // throws, and a short read is returned as it is.
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw Failure(IoFailureMessage(errno));
    }
}

} // namespace

// An exact match that minds upper and lower case and does not trim: "na" or a single space is a
// value like any other. It is given the raw field, before decoding.
bool IsMissingValue(std::string_view text)
{
    return text.empty() || text == "NA" || text == "NaN" || text == "nan" || text == "None";
}

std::optional<double> LevelNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // std::from_chars does not take a leading plus sign, so it is removed first; a lone "+" then
    // leaves nothing to parse and is no number.
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12ms" is no number. "inf" and "nan" do parse and are
    // turned away by isfinite, which also keeps NaN out of the comparisons in LevelLess; "1e999"
    // is out of range and fails through the error code.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool LevelLess(std::string_view a, std::string_view b)
{
    const std::optional<double> x = LevelNumber(a), y = LevelNumber(b);
    // Numbers compare by value, so "2" comes before "10". Equal values fall back on their bytes,
    // which gives "1" and "1.0" a fixed order and makes two levels tie only when their texts are
    // the same.
    if (x && y)
        return *x < *y || (*x == *y && a < b);
    // Just one of the two is a number here, and it goes first.
    if (x || y)
        return static_cast<bool>(x);
    return a < b;
}

// Splits at every comma, trims spaces and drops empty pieces: " 1, 2,,3 " gives "1", "2" and "3".
// A level that itself contains a comma cannot be written this way.
std::vector<std::string> SplitLevels(std::string_view text)
{
    std::vector<std::string> levels;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view level = text.substr(0, comma);
        while (!level.empty() && level.front() == ' ')
            level.remove_prefix(1);
        while (!level.empty() && level.back() == ' ')
            level.remove_suffix(1);
        if (!level.empty())
            levels.emplace_back(level);
        // Must come before the prefix is removed: npos + 1 wraps to 0, nothing would be taken off,
        // and the loop would not end.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return levels;
}

TrialSource OpenTrialFile(const std::string& path)
{
    TrialSource source;
    const int descriptor = OpenRegularFile(path, source.size);
    // The descriptor is closed with the last copy of the source.
    auto closer = std::shared_ptr<int>(new int(descriptor), [](int* d) {
        ::close(*d);
        delete d;
    });
    // std::function needs a callable that can be copied, hence the shared pointer. Copies of the
    // source share one descriptor and so one file position: reading from one moves the others on.
    source.read = [closer](char* buffer, std::size_t size) {
        return ReadSome(*closer, buffer, size);
    };
    return source;
}

TrialSource TrialBytes(std::string_view bytes)
{
    TrialSource source;
    source.size = static_cast<std::int64_t>(bytes.size());
    // Holds a view, so the caller's bytes must outlive the source and its copies. The position is
    // kept inside the callable; once it reaches the end, n is 0, which the readers take as the end
    // of the source.
    source.read = [bytes, at = std::size_t { 0 }](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return n;
    };
    return source;
}

std::int64_t TrialCounts::MissingRows() const
{
    // A row is counted under one column only, the first with a missing value, so the sum is a
    // number of rows.
    std::int64_t n = 0;
    for (const auto& entry : missing)
        n += entry.second;
    return n;
}

std::string TrialCounts::GroupLabel(const TrialGroup& group) const
{
    std::string label;
    // Gives a label such as "subject 3, session 1"; without grouping columns it is empty.
    for (std::size_t i = 0; i < byColumns.size() && i < group.values.size(); ++i) {
        if (i > 0)
            label += ", ";
        label += byColumns[i] + " " + group.values[i];
    }
    return label;
}

std::vector<std::string> TrialCounts::ReadingNotes() const
{
    std::vector<std::string> notes;
    notes.push_back("Read " + Plural(rows, "row", "rows") + " of trials; counted "
                    + Plural(counted, "trial", "trials") + " into "
                    + Plural(static_cast<std::int64_t>(groups.size()), "table", "tables") + ".");
    if (const std::int64_t skipped = MissingRows(); skipped > 0) {
        std::string line = "Skipped " + Plural(skipped, "row", "rows") + " with a missing value:";
        bool first = true;
        for (const auto& [column, n] : missing) {
            if (n == 0)
                continue;
            line += std::string(first ? " " : ", ") + Thousands(n) + " in " + Quoted(column);
            first = false;
        }
        notes.push_back(line + ".");
    }
    if (faultyRows > 0) {
        notes.push_back("Left out " + Plural(faultyRows, "row", "rows")
                        + " that could not be used:");
        for (const TrialRowFault& fault : faults)
            notes.push_back("  " + fault.message);
        // faults holds no more than the first MaxReportedRowFaults messages while faultyRows
        // counts them all: with 50 faulty rows and 20 messages kept, the last line says "and 30
        // more".
        if (faultyRows > static_cast<std::int64_t>(faults.size()))
            notes.push_back("  and " + Thousands(faultyRows - static_cast<std::int64_t>(faults.size()))
                            + " more");
    }
    return notes;
}

// Works in two phases. During the reading, rows are tallied by raw numbers only; afterwards the
// statuses are completed, the groups sorted and the tally spread over the tables. Throws Failure
// for a bad mapping, a malformed file or one without a countable trial, and TrialsCancelled when
// progress answers false.
TrialCounts CountTrials(TrialSource& source, const TrialMapping& mapping,
                        const TrialProgress& progress)
{
    CheckMapping(mapping);
    TrialCounts counts;
    counts.byColumns = mapping.by;
    counts.yesNo = !mapping.response.empty();

    HeaderColumns header;
    bool haveHeader = false;
    std::size_t width = 0;
    LevelTable stimulus, response, condition;
    std::vector<std::size_t> byPositions;
    const bool hasCondition = !mapping.condition.empty();

    // The groups by their raw values; groupRaw[g] is the key of group g.
    GroupMap groupIndex;
    // Pointers to the map's own keys. They stay valid while groups are added, because an
    // unordered_map does not move its elements when it grows.
    std::vector<const std::vector<std::string>*> groupRaw;
    std::vector<std::string_view> groupKey; // the row's values
    const std::vector<std::string>* lastGroupKey = nullptr;
    std::uint32_t lastGroup = 0;
    // The counts by (group, stimulus, response, condition) in raw level numbers.
    std::unordered_map<std::uint64_t, std::int64_t> tally;
    std::vector<std::int64_t> missing;

    // Every faulty row is counted, but only the first messages are kept, so a large file that is
    // wrong throughout does not fill the memory with text.
    auto fault = [&](std::int64_t line, std::string message) {
        ++counts.faultyRows;
        if (counts.faults.size() < MaxReportedRowFaults)
            counts.faults.push_back({ line, std::move(message) });
    };

    auto classifyStimulus = [&](const std::string& text, std::int64_t) {
        if (SameLevel(text, mapping.signal))
            return 1;
        // When the noise level is named, any third value spoils only its own row. When it is not,
        // the value stays pending, since only the end of the file shows whether it is the one
        // other level.
        if (!mapping.noise.empty())
            return SameLevel(text, mapping.noise) ? 0 : static_cast<int>(Rejected);
        return static_cast<int>(Pending);
    };
    auto classifyResponse = [&](const std::string& text, std::int64_t line) {
        if (counts.yesNo) {
            if (SameLevel(text, mapping.yes))
                return 1;
            if (!mapping.no.empty())
                return SameLevel(text, mapping.no) ? 0 : static_cast<int>(Rejected);
            return static_cast<int>(Pending);
        }
        if (!mapping.ratingLevels.empty())
            return LevelIndex(mapping.ratingLevels, text);
        // This stops the whole count and not just the row: without a given order a word has no
        // place on the scale. It happens at the first row that shows such a level.
        if (!LevelNumber(text))
            throw Failure(PlaceText(line, response.position + 1, response.column) + Quoted(text)
                          + " is not a number: the rating's levels sort by their value only "
                            "when all are numbers; "
                          + mapping.words.orderLevels);
        return static_cast<int>(Pending);
    };
    auto classifyCondition = [&](const std::string& text, std::int64_t) {
        if (!mapping.conditionLevels.empty())
            return LevelIndex(mapping.conditionLevels, text);
        return static_cast<int>(Pending);
    };

    auto readHeader = [&](const CsvRecordReader::Record& record, CsvRecordReader& reader) {
        header.line = record.line;
        for (std::size_t i = 0; i < record.fieldCount; ++i)
            header.names.push_back(DecodedField(record.Field(i)));
        width = header.names.size();
        counts.columns = header.names;
        stimulus.column = mapping.stimulus;
        stimulus.position = header.Find(mapping.stimulus);
        stimulus.limit = MaxStimulusLevels;
        response.column = counts.yesNo ? mapping.response : mapping.rating;
        response.position = header.Find(response.column);
        if (hasCondition) {
            condition.column = mapping.condition;
            condition.position = header.Find(mapping.condition);
        }
        for (const std::string& by : mapping.by)
            byPositions.push_back(header.Find(by));
        // The counting keeps the text of the mapped columns only (a row with a field beyond the
        // header's that holds text cannot be used: the reader notes the first).
        std::vector<bool> keep(width, false);
        // A needed column left out of this list would not have its text kept for countRow to read.
        keep[stimulus.position] = keep[response.position] = true;
        if (hasCondition)
            keep[condition.position] = true;
        for (std::size_t p : byPositions)
            keep[p] = true;
        reader.Keep(keep);
        // The order of these entries, stimulus, response, condition if there is one, then the
        // grouping columns, must be the order in which countRow tests the columns, because its
        // slot number is an index into this list.
        counts.missing.emplace_back(mapping.stimulus, 0);
        counts.missing.emplace_back(response.column, 0);
        if (hasCondition)
            counts.missing.emplace_back(mapping.condition, 0);
        for (const std::string& by : mapping.by)
            counts.missing.emplace_back(by, 0);
        missing.assign(counts.missing.size(), 0);
        haveHeader = true;
    };

    // A row passes through shape, missing values, levels and group in that order, and leaves at
    // the first step that fails, so it is either tallied once or counted once as missing or
    // faulty.
    auto countRow = [&](const CsvRecordReader::Record& record) {
        ++counts.rows;
        if (record.fieldCount != width) {
            if (std::optional<std::string> message = ShapeFault(record, header)) {
                fault(record.line, std::move(*message));
                return;
            }
        }
        // A missing value in any column needed: skipped, counted under the first such column.
        std::size_t slot = 0;
        // slot moves on only past a column that has a value, so at a missing one it is that
        // column's index. With a condition and one grouping column the slots are 0 to 3; without a
        // condition the grouping columns begin at slot 2.
        auto isMissing = [&](std::size_t position) {
            if (!IsMissingValue(record.Field(position))) {
                ++slot;
                return false;
            }
            ++missing[slot];
            return true;
        };
        if (isMissing(stimulus.position) || isMissing(response.position)
            || (hasCondition && isMissing(condition.position)))
            return;
        for (std::size_t p : byPositions)
            if (isMissing(p))
                return;

        const std::uint32_t s = stimulus.Find(record.Field(stimulus.position), record.line,
                                              classifyStimulus);
        if (stimulus.status[s] == Rejected) {
            fault(record.line, PlaceText(record.line, stimulus.position + 1, stimulus.column)
                                   + Quoted(stimulus.text[s]) + " is neither the signal level "
                                   + Quoted(mapping.signal) + " nor the noise level "
                                   + Quoted(mapping.noise));
            return;
        }
        const std::uint32_t r = response.Find(record.Field(response.position), record.line,
                                              classifyResponse);
        if (response.status[r] == Rejected) {
            std::string message = PlaceText(record.line, response.position + 1, response.column)
                                  + Quoted(response.text[r]);
            if (counts.yesNo)
                message += " is neither the yes level " + Quoted(mapping.yes) + " nor the no level "
                           + Quoted(mapping.no);
            else
                message += " is not one of the rating's levels " + ListOf(mapping.ratingLevels, 40);
            fault(record.line, std::move(message));
            return;
        }
        std::uint32_t c = 0;
        if (hasCondition) {
            c = condition.Find(record.Field(condition.position), record.line, classifyCondition);
            if (condition.status[c] == Rejected) {
                fault(record.line,
                      PlaceText(record.line, condition.position + 1, condition.column)
                          + Quoted(condition.text[c]) + " is not one of the conditions "
                          + ListOf(mapping.conditionLevels, 40));
                return;
            }
        }
        std::uint32_t g = 0;
        if (!byPositions.empty()) {
            // The key holds views of the row's fields and is refilled for each row. They are
            // copied into strings only when a new group is made.
            groupKey.clear();
            for (std::size_t p : byPositions)
                groupKey.push_back(record.Field(p));
            // Rows of a group mostly stand together, so comparing with the last key saves the
            // hashing for all but the first row of a run.
            if (lastGroupKey && GroupEqual {}(groupKey, *lastGroupKey)) {
                g = lastGroup;
            } else {
                auto found = groupIndex.find(groupKey);
                if (found == groupIndex.end()) {
                    if (groupRaw.size() >= MaxGroups)
                        throw Failure(PlaceText(record.line)
                                      + "more than 16 million groups: are these the right "
                                        "columns to group by?");
                    // Groups are numbered from 0 as they first appear, so a group's number is also
                    // its index in groupRaw.
                    found = groupIndex
                                .emplace(std::vector<std::string>(groupKey.begin(), groupKey.end()),
                                         static_cast<std::uint32_t>(groupRaw.size()))
                                .first;
                    groupRaw.push_back(&found->first);
                }
                g = found->second;
                lastGroupKey = &found->first;
                lastGroup = g;
            }
        } else if (groupRaw.empty()) {
            // Without grouping columns all trials go to group 0, whose key is empty and which is
            // made at the first row that can be counted.
            groupRaw.push_back(&groupIndex.emplace(std::vector<std::string>(), 0).first->first);
        }
        // The fields from the top are group (24 bits), stimulus (8), response (16) and condition
        // (16). Group 2, stimulus 1, response 3 and condition 4 give 0x20100030004. The limits on
        // levels and groups keep the fields from overlapping, and the loop at the end takes the
        // key apart with the same shifts.
        const std::uint64_t key = (static_cast<std::uint64_t>(g) << 40)
                                  | (static_cast<std::uint64_t>(s) << 32)
                                  | (static_cast<std::uint64_t>(r) << 16) | c;
        ++tally[key];
    };

    std::unique_ptr<CsvRecordReader> reader;
    std::int64_t lastLine = 0;
    try {
        ReadRecords(
            source, progress,
            [&](const std::vector<CsvRecordReader::Record>& records) {
                for (const CsvRecordReader::Record& record : records) {
                    // The first record of the file is the header, and the same batch may already
                    // hold rows after it.
                    if (!haveHeader)
                        readHeader(record, *reader);
                    else
                        countRow(record);
                }
                lastLine = reader->Line();
            },
            reader);
    } catch (const CsvFault& csvFault) {
        // Said again with the column's name once the header is known.
        const std::size_t column = csvFault.column;
        // Columns count from 1. A fault with column 0, one beyond the header, or one met before
        // the header was read gets an empty name.
        const std::string name
            = column >= 1 && column <= header.names.size() ? header.names[column - 1] : "";
        throw Failure(PlaceText(csvFault.line, column, name) + csvFault.problem);
    }
    counts.delimiter = reader ? reader->Delimiter() : ',';
    if (!haveHeader)
        FailEmptyFile();
    if (counts.rows == 0)
        FailNoRows(header, lastLine);
    // Has to be done before MissingRows is called below, as that adds up counts.missing and not
    // the local numbers.
    for (std::size_t i = 0; i < missing.size(); ++i)
        counts.missing[i].second = missing[i];

    // The levels, now that every row has been read.
    if (counts.rows > counts.faultyRows + counts.MissingRows()) {
        // Reached only when at least one row was tallied. Otherwise a complaint about absent
        // levels would hide the real reason, which the other branch gives together with the first
        // fault.
        ResolveTwoLevels(stimulus, header.line, mapping.signal, mapping.noise, "signal", "noise",
                         mapping.words.nameNoise, counts.signalLevel, counts.noiseLevel);
        if (counts.yesNo) {
            std::string yes, no;
            ResolveTwoLevels(response, header.line, mapping.yes, mapping.no, "yes", "no",
                             mapping.words.nameNo, yes, no);
            // The order follows the statuses: 0 is the no level and 1 the yes level, and a status
            // is the index of its category.
            counts.categories = { no, yes };
        } else if (!mapping.ratingLevels.empty()) {
            // LevelIndex gave each raw level its place in this very list, so it must be taken over
            // unsorted. A level that no row has keeps its category, with counts of 0.
            counts.categories = mapping.ratingLevels;
        } else {
            counts.categories = OrderLevels(response);
        }
    } else {
        throw Failure(PlaceText(lastLine) + "no trial could be counted: of "
                      + Plural(counts.rows, "row", "rows") + ", "
                      + Thousands(counts.MissingRows()) + " have a missing value and "
                      + Thousands(counts.faultyRows) + " could not be used"
                      + (counts.faults.empty() ? std::string()
                                               : "; the first: " + counts.faults.front().message));
    }
    // A given list keeps its order and its conditions without trials. With no condition column
    // there is one unnamed condition, so the size of the tables and the index of a cell need no
    // special case.
    if (hasCondition)
        counts.conditions
            = mapping.conditionLevels.empty() ? OrderLevels(condition) : mapping.conditionLevels;
    else
        counts.conditions = { "" };

    // The groups in the sorted order of their values.
    std::vector<std::uint32_t> order(groupRaw.size());
    std::iota(order.begin(), order.end(), 0u);
    // The decoded values serve for sorting and for the result. Groups were told apart by their raw
    // bytes, so "1" and "1.0" remain two groups here, unlike two such spellings of a rating.
    std::vector<std::vector<std::string>> groupText(groupRaw.size());
    for (std::size_t i = 0; i < groupRaw.size(); ++i)
        for (const std::string& raw : *groupRaw[i])
            groupText[i].push_back(DecodeTextLine(raw));
    // Compares column by column, and a later column decides only when the earlier ones tie. All
    // the keys have the same number of values, one for each grouping column.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto& x = groupText[a];
        const auto& y = groupText[b];
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (LevelLess(x[k], y[k]))
                return true;
            if (LevelLess(y[k], x[k]))
                return false;
        }
        return false;
    });
    // The inverse of order, from a group's number to its place in the result: order 2, 0, 1 gives
    // place[2] = 0, place[0] = 1 and place[1] = 2.
    std::vector<std::uint32_t> place(groupRaw.size());
    // Each condition has two rows of categories, noise and then signal: three conditions and five
    // categories make 30 cells.
    const std::size_t cells = counts.conditions.size() * 2 * counts.categories.size();
    for (std::size_t k = 0; k < order.size(); ++k) {
        place[order[k]] = static_cast<std::uint32_t>(k);
        TrialGroup group;
        group.values = std::move(groupText[order[k]]);
        group.counts.assign(cells, 0);
        counts.groups.push_back(std::move(group));
    }
    for (const auto& [key, n] : tally) {
        const auto g = static_cast<std::uint32_t>(key >> 40);
        const auto s = static_cast<std::uint32_t>((key >> 32) & 0xFF);
        const auto r = static_cast<std::uint32_t>((key >> 16) & 0xFFFF);
        const auto c = static_cast<std::uint32_t>(key & 0xFFFF);
        // No tallied key holds a rejected level, and the steps above have replaced every pending
        // status, so all three values are indices of 0 or more.
        const int stimulusIs = stimulus.status[s];
        const int category = response.status[r];
        const int conditionIs = hasCondition ? condition.status[c] : 0;
        TrialGroup& group = counts.groups[place[g]];
        // With five categories, condition 1, signal (1) and category 2 go to cell (1 * 2 + 1) * 5
        // + 2 = 17.
        const std::size_t cell
            = (static_cast<std::size_t>(conditionIs) * 2 + static_cast<std::size_t>(stimulusIs))
                  * counts.categories.size()
              + static_cast<std::size_t>(category);
        // Added and not assigned, since different raw spellings of a level have keys of their own
        // that end in the same cell. The order in which the map yields its keys therefore does not
        // matter.
        group.counts[cell] += n;
        group.trials += n;
        counts.counted += n;
    }
    // A group whose every row was left out has no table.
    std::erase_if(counts.groups, [](const TrialGroup& group) { return group.trials == 0; });
    return counts;
}

// Reads to the end even when the preview is full, for the number of rows and the levels of each
// column. A CsvFault is passed on to the caller as it is, without the column's name that
// CountTrials adds.
TrialSurvey SurveyTrials(TrialSource& source, std::size_t previewRows,
                         const TrialProgress& progress)
{
    TrialSurvey survey;
    bool haveHeader = false;
    std::vector<std::unordered_set<std::string>> seen;
    std::int64_t headerLine = 1, lastLine = 1;
    std::unique_ptr<CsvRecordReader> reader;
    ReadRecords(
        source, progress,
        [&](const std::vector<CsvRecordReader::Record>& records) {
            for (const CsvRecordReader::Record& record : records) {
                if (!haveHeader) {
                    haveHeader = true;
                    headerLine = record.line;
                    survey.headerLine = record.line;
                    for (std::size_t i = 0; i < record.fieldCount; ++i)
                        survey.columns.push_back(DecodedField(record.Field(i)));
                    // One set of raw values for each header column; its size then limits which
                    // fields of a row are looked at.
                    seen.resize(survey.columns.size());
                    survey.manyLevels.assign(survey.columns.size(), false);
                    continue;
                }
                ++survey.rows;
                // A preview row keeps the fields it really has, so it can be shorter or longer
                // than the header.
                if (survey.firstRows.size() < previewRows) {
                    std::vector<std::string> row;
                    for (std::size_t i = 0; i < record.fieldCount; ++i)
                        row.push_back(DecodedField(record.Field(i)));
                    survey.firstRows.push_back(std::move(row));
                    survey.firstLines.push_back(record.line);
                }
                // A short row adds the values it has, and fields beyond the header are passed
                // over; the shape of a row is no fault in a survey.
                const std::size_t n = std::min(record.fieldCount, seen.size());
                for (std::size_t i = 0; i < n; ++i) {
                    if (survey.manyLevels[i])
                        continue;
                    const std::string_view value = record.Field(i);
                    if (IsMissingValue(value))
                        continue;
                    // A full set still accepts values it already holds; only a new one marks the
                    // column as having many levels. From then on the column is skipped, so the
                    // memory stays bounded however long the file is.
                    if (seen[i].size() >= MaxSurveyLevels && !seen[i].contains(std::string(value))) {
                        survey.manyLevels[i] = true;
                        continue;
                    }
                    seen[i].emplace(value);
                }
            }
            lastLine = reader->Line();
        },
        reader);
    // Read without a test for null, because ReadRecords has made the reader by the time it
    // returns, even for an empty source.
    survey.delimiter = reader->Delimiter();
    if (!haveHeader)
        FailEmptyFile();
    if (survey.rows == 0) {
        HeaderColumns header;
        header.line = headerLine;
        FailNoRows(header, lastLine);
    }
    // Gives one list for each column, in the order of the header. A column marked in manyLevels
    // still lists the values gathered before the limit was passed.
    for (const auto& values : seen) {
        std::vector<std::string> levels;
        for (const std::string& raw : values)
            levels.push_back(DecodeTextLine(raw));
        // The sets have no order of their own; sorting gives the same list every time, with
        // numbers by value ahead of texts.
        std::sort(levels.begin(), levels.end(),
                  [](const std::string& a, const std::string& b) { return LevelLess(a, b); });
        survey.levels.push_back(std::move(levels));
    }
    return survey;
}
