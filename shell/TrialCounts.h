#pragma once

#include "base/Failure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Trial-level files: one row per trial, as experiment programs (PsychoPy, jsPsych, OpenSesame,
// lab scripts) write them: CSV or TSV with a header row naming the columns (shell/CsvRecords.h
// reads them). The user names the columns and values that matter (TrialMapping); CountTrials
// reads the file once, from the first byte to the last, and counts its trials into one table
// per group: noise and signal trials per response category (a rating, or no and yes), per
// condition. The memory it needs grows with the groups and levels, never with the rows.
//
// Texts of the file that are not valid UTF-8 are read as Windows-1252, as data files are
// (shell/TextEncoding.h): the column names, the levels and the groups are UTF-8.

// The values that stand for a missing value: the empty field, NA (R), NaN and nan (pandas,
// numpy), None (Python). A trial with a missing value in a column it needs is skipped and
// counted as such.
bool IsMissingValue(std::string_view text);

// What a message about the mapping tells the user to do where a choice settles it, in the words
// of the interface that asks: sdtfit names its options (these defaults), the import window its
// lists. The checks are the same for both; only this advice differs.
struct TrialChoiceWords {
    // After a stimulus column of three levels or more with no noise level named.
    std::string nameNoise = "name the noise level (--noise)";
    // After a response column of three levels or more with no no level named.
    std::string nameNo = "name the no level (--no)";
    // After a rating level that is not a number where no order of the levels is given.
    std::string orderLevels = "give their order (--levels)";
};

// Which columns and values make the tables.
struct TrialMapping {
    std::string stimulus; // the column of the stimulus
    std::string signal; // its level on signal trials
    std::string noise; // its level on noise trials; empty: the one other level of the column

    // Either a yes/no response ...
    std::string response; // the column of the response
    std::string yes; // its "yes" level
    std::string no; // its "no" level; empty: the one other level of the column
    // ... or a rating.
    std::string rating; // the column of the rating
    std::vector<std::string> ratingLevels; // its levels, low to high; empty: numbers, sorted

    // Conditions of a yes/no table (Borvane); empty: one condition.
    std::string condition;
    std::vector<std::string> conditionLevels; // in their order; empty: sorted

    // One table per group of these columns' values (participant, session, ...).
    std::vector<std::string> by;

    TrialChoiceWords words; // how the messages advise a choice
};

// Where the bytes come from: read(buffer, size) fills the buffer and says how much (0 at the
// end; it throws Failure when reading fails); size is the whole when known, for progress.
struct TrialSource {
    std::function<std::size_t(char* buffer, std::size_t size)> read;
    std::int64_t size = -1;
};

// A trial file opened for reading. Throws Failure as ReadWholeFile does (IoFailureMessage,
// NotRegularFileMessage): a file that cannot be opened, a pipe, a directory.
TrialSource OpenTrialFile(const std::string& path);
// Bytes held in memory (the caller keeps them alive while they are read).
TrialSource TrialBytes(std::string_view bytes);

// Called after each block read with the bytes read so far: false stops the reading, which then
// throws TrialsCancelled.
using TrialProgress = std::function<bool(std::int64_t bytesRead)>;
struct TrialsCancelled {};

// The most row faults a count keeps with their messages; the others are only counted.
inline constexpr std::size_t MaxReportedRowFaults = 20;

// A row that could not be used: its line and what was wrong, naming its column.
struct TrialRowFault {
    std::int64_t line = 0;
    std::string message; // "line 12, column 5 (\"rating\"): \"7\" is not one of the levels ..."
};

// The trials of one group: counts[(condition * 2 + stimulus) * categories + category], with
// stimulus 0 for noise and 1 for signal.
struct TrialGroup {
    std::vector<std::string> values; // the values of the mapping's "by" columns
    std::int64_t trials = 0;
    std::vector<std::int64_t> counts;
};

struct TrialCounts {
    char delimiter = ',';
    std::vector<std::string> columns; // the header's names
    std::vector<std::string> byColumns; // the mapping's "by" columns
    std::string signalLevel, noiseLevel;
    bool yesNo = false; // the categories are the responses no and yes
    std::vector<std::string> categories; // the rating's levels low to high, or no and yes
    std::vector<std::string> conditions; // the conditions in order; one "" without a column
    std::vector<TrialGroup> groups; // in the sorted order of their values

    std::int64_t rows = 0; // data rows (records after the header)
    std::int64_t counted = 0; // trials counted into the tables
    // Rows skipped for a missing value, by the column it was missing in (the first column
    // needed that had none), in the order of the mapping.
    std::vector<std::pair<std::string, std::int64_t>> missing;
    std::int64_t faultyRows = 0; // rows that could not be used
    std::vector<TrialRowFault> faults; // the first MaxReportedRowFaults of them

    std::int64_t MissingRows() const;
    std::int64_t Count(const TrialGroup& group, std::size_t condition, int stimulus,
                       std::size_t category) const
    {
        return group.counts[(condition * 2 + static_cast<std::size_t>(stimulus)) * categories.size()
                            + category];
    }
    // "participant 3, session 2"; empty without "by" columns.
    std::string GroupLabel(const TrialGroup& group) const;
    // The lines that say what was read and left out: the rows, the trials counted, the rows
    // skipped for a missing value by column, the faulty rows with the first messages.
    std::vector<std::string> ReadingNotes() const;
};

// Reads the header and every row and counts the trials. Throws Failure with a message that names
// the line and column for a file that gives no tables: an empty file, a header without rows, a
// binary file, a column the header does not have, a stimulus or response column with more than
// two levels (they are listed), a rating that is not a number when no levels are given, a level
// the mapping names that the column never has. A row that cannot be used (too few or too many
// fields, a value outside the levels) is left out and named in the counts' faults; the others
// are counted.
TrialCounts CountTrials(TrialSource& source, const TrialMapping& mapping,
                        const TrialProgress& progress = {});

// What the import window shows before a mapping is chosen: the columns, the first rows and, for
// each column, its values (up to MaxSurveyLevels, in sorted order; manyLevels when it has more).
inline constexpr std::size_t MaxSurveyLevels = 200;
struct TrialSurvey {
    char delimiter = ',';
    std::vector<std::string> columns;
    std::int64_t headerLine = 1; // the line of the header row
    std::vector<std::vector<std::string>> firstRows; // decoded, as many fields as each has
    std::vector<std::int64_t> firstLines; // the line each of firstRows begins on, as messages
                                          // number the file's lines
    std::vector<std::vector<std::string>> levels; // per column, missing values left out
    std::vector<bool> manyLevels;
    std::int64_t rows = 0;
};
TrialSurvey SurveyTrials(TrialSource& source, std::size_t previewRows,
                         const TrialProgress& progress = {});

// Levels in the order the tables use when none is given: numbers by value when every level is a
// number, otherwise numbers first by value, then texts in byte order.
bool LevelLess(std::string_view a, std::string_view b);
// The number a level holds, when it is one ("3", "-1.5", "2e3").
std::optional<double> LevelNumber(std::string_view text);

// The levels of a --levels option: "1,2,3" or "low,mid,high".
std::vector<std::string> SplitLevels(std::string_view text);
