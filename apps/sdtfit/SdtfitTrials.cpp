/*
 * Turns trial-level data into the count tables that the analyses fit. The command line fills a
 * TrialOptions, MakeTrialMapping checks it and translates it into a column mapping,
 * ReadTrialTables counts a file or standard input with that mapping, and WriteTrialTables can save
 * the resulting tables as data files. Problems with the options are returned as text, while
 * reading and writing problems go to the error stream. Two process-wide flags connect the counting
 * with the Ctrl+C handler.
 */
#include "apps/sdtfit/SdtfitTrials.h"

#include "apps/sdtfit/ProgressBar.h"
#include "base/Failure.h"
#include "shell/TextFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>

namespace {

// A file smaller than this is counted before a bar would be seen.
constexpr std::int64_t ProgressMinimumBytes = std::int64_t { 8 } << 20;

// Standard input as a trial source, read as it comes.
TrialSource StandardInputSource()
{
    // Only read is set; size keeps its default, since the length of a stream is not known before
    // its end.
    TrialSource source;
    source.read = [](char* buffer, std::size_t size) {
        std::streambuf& in = *std::cin.rdbuf();
        try {
            const std::streamsize got = in.sgetn(buffer, static_cast<std::streamsize>(size));
            // sgetn waits until the buffer is full or the input ends, so a short count is normal
            // at the end and 0 means nothing is left.
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t { 0 };
        } catch (const std::ios_base::failure&) {
            // Translated because ReadTrialTables catches Failure, not the stream library's
            // exception, which would otherwise pass it by with the under-way flag still set.
            throw Failure(IoFailureMessage(EIO));
        }
    };
    return source;
}

// Column lists follow the same splitting rules as --levels.
std::vector<std::string> SplitColumns(std::string_view text)
{
    return SplitLevels(text);
}

// A table's file name from its group's values: letters, digits, ".", "-" and "_" are kept (and
// every byte of a UTF-8 letter), anything else becomes "_".
std::string FileNamePart(std::string_view text)
{
    std::string name;
    for (char c : text) {
        // Plain char may be signed, and bytes of UTF-8 letters would then be negative and fail the
        // test against 0x80.
        const auto b = static_cast<unsigned char>(c);
        const bool kept = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')
                          || b == '.' || b == '-' || b == '_' || b >= 0x80;
        name += kept ? c : '_';
    }
    // An empty value becomes "_" and ".." becomes "_..", so a name is never empty, hidden by a
    // leading dot or a reference to the parent folder.
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name;
}

} // namespace

// An option given with an empty value counts as not given.
bool TrialOptions::AnyMapping() const
{
    return !stimulus.empty() || !signal.empty() || !noise.empty() || !response.empty()
           || !yes.empty() || !no.empty() || !rating.empty() || !levels.empty()
           || !condition.empty() || !by.empty() || !writeTables.empty();
}

// The parser keeps references to these fields, so the options must outlive the parsing. An option
// that is not used leaves its field empty, which the checks below take as not given.
void AddTrialOptions(CLI::App& app, TrialOptions& o)
{
    app.add_option("--trials", o.file);
    app.add_option("--stimulus", o.stimulus);
    app.add_option("--signal", o.signal);
    app.add_option("--noise", o.noise);
    app.add_option("--response", o.response);
    app.add_option("--yes", o.yes);
    app.add_option("--no", o.no);
    app.add_option("--rating", o.rating);
    app.add_option("--levels", o.levels);
    app.add_option("--condition", o.condition);
    app.add_option("--by", o.by);
    app.add_option("--write-tables", o.writeTables);
}

// The "=" is part of each prefix: the bare word "--by" does not match, and "--noise=x" is not
// mistaken for "--no=".
bool IsTrialValueOption(std::string_view word)
{
    for (std::string_view option :
         { "--trials=", "--stimulus=", "--signal=", "--noise=", "--response=", "--yes=", "--no=",
           "--rating=", "--levels=", "--condition=", "--by=", "--write-tables=", "--compare-by=" })
        if (word.starts_with(option))
            return true;
    return false;
}

// The checks run in order and the first problem is returned, so later ones can rely on what
// earlier ones established. The result holds either a mapping or a problem, never both.
TrialMappingResult MakeTrialMapping(const AnalysisKind& kind, const TrialOptions& o,
                                    const std::string& extraBy)
{
    auto problem = [](std::string text) {
        return TrialMappingResult { std::nullopt, std::move(text) };
    };
    if (o.stimulus.empty() || o.signal.empty())
        return problem("--trials needs --stimulus COL and --signal VALUE");
    const bool conditions = kind.trialUnits == TrialUnits::Conditions;
    // Equal means both given or both missing; exactly one is required. A conditions table with
    // only --rating passes here and gets its own message further down.
    if (o.response.empty() == o.rating.empty())
        return problem(conditions
                           ? "--trials needs --response COL with --yes VALUE"
                           : "--trials needs --rating COL, or --response COL with --yes VALUE");
    if (!o.response.empty() && o.yes.empty())
        return problem("--response needs --yes VALUE");
    if (o.response.empty() && (!o.yes.empty() || !o.no.empty()))
        return problem("--yes and --no go with --response");
    if (conditions && !o.rating.empty())
        return problem("a conditions table counts yes and no responses: give --response COL with "
                       "--yes VALUE, not --rating");
    if (!conditions && !o.condition.empty())
        return problem("a rating table has no conditions: --by " + o.condition
                       + " makes a table per condition");
    if (!o.levels.empty() && !(conditions ? !o.condition.empty() : !o.rating.empty()))
        return problem(conditions ? "--levels orders the conditions: it needs --condition COL"
                                  : "--levels orders the rating's levels: it needs --rating COL");
    TrialMapping m;
    m.stimulus = o.stimulus;
    m.signal = o.signal;
    m.noise = o.noise;
    m.response = o.response;
    m.yes = o.yes;
    m.no = o.no;
    m.rating = o.rating;
    m.condition = o.condition;
    if (!o.levels.empty()) {
        std::vector<std::string> levels = SplitLevels(o.levels);
        // Refused because an empty list in the mapping would look the same as --levels not given.
        if (levels.empty())
            return problem("--levels names no level");
        (conditions ? m.conditionLevels : m.ratingLevels) = std::move(levels);
    }
    if (!o.by.empty()) {
        m.by = SplitColumns(o.by);
        if (m.by.empty())
            return problem("--by names no column");
    }
    // The extra column goes last: --by a,b with extraBy c groups by a, b, c. Repeating a --by
    // column is refused, as it would add no grouping.
    if (!extraBy.empty()) {
        if (std::find(m.by.begin(), m.by.end(), extraBy) != m.by.end())
            return problem("--compare-by " + extraBy + " is one of the --by columns");
        m.by.push_back(extraBy);
    }
    return { std::move(m), {} };
}

// A function-local static gives the counting code and the signal handler the same flag.
// ReadTrialTables raises it before opening the source.
std::atomic<bool>& TrialCountingUnderWay()
{
    static std::atomic<bool> flag { false };
    return flag;
}

// Cleared at the start of each count and polled from the progress callback, so an interrupt takes
// effect at the next callback.
std::atomic<bool>& TrialCountingInterrupted()
{
    static std::atomic<bool> flag { false };
    return flag;
}

// The normal path and each handler lower the under-way flag before going on. A failure returns
// early with a message and no tables.
TrialTablesRead ReadTrialTables(const AnalysisKind& kind, const std::string& file,
                                const TrialMapping& mapping, std::ostream& err, bool progress)
{
    TrialTablesRead read;
    TrialCounts counts;
    // Cleared before counting is marked as under way; in the other order an interrupt arriving
    // between the two lines would be lost.
    TrialCountingInterrupted() = false;
    TrialCountingUnderWay() = true;
    try {
        TrialSource source = file == "-" ? StandardInputSource() : OpenTrialFile(file);
        // Local to the try block, so the bar is destroyed before any handler writes its message to
        // the same stream.
        ProgressBar bar(err, source.size, progress, ProgressMinimumBytes,
                        { "counting trials ", 20, " MB (Ctrl+C stops)" });
        // Returning false asks the count to stop, which arrives below as TrialsCancelled.
        counts = CountTrials(source, mapping, [&](std::int64_t done) {
            bar.Update(done);
            return !TrialCountingInterrupted().load();
        });
        // Lowered before the tables are made: nothing polls the interrupt flag from here on, so
        // Ctrl+C must act on the program again.
        TrialCountingUnderWay() = false;
        read.tables
            = MakeTrialTables(kind, counts, std::filesystem::path(file).filename().string());
    } catch (const TrialsCancelled&) {
        TrialCountingUnderWay() = false;
        read.cancelled = true;
        read.message = "counting stopped (Ctrl+C): nothing was written";
        err << "sdtfit: " << file << ": " << read.message << '\n';
        return read;
    } catch (const Failure& failure) {
        TrialCountingUnderWay() = false;
        read.message = FailureBoxText(failure.what());
        err << "sdtfit: " << file << ": " << read.message << '\n';
        return read;
    } catch (const std::bad_alloc&) {
        TrialCountingUnderWay() = false;
        read.message = FailureBoxText(OutOfMemoryMessage);
        err << "sdtfit: " << file << ": " << read.message << '\n';
        return read;
    }
    read.byColumns = counts.byColumns;
    // Missing values alone do not set this: 3 missing and 0 faulty rows print the notes below but
    // leave it false.
    read.rowsLeftOut = counts.faultyRows > 0;
    // What was read is said only when something was left out: a clean file prints nothing more.
    if (counts.MissingRows() > 0 || counts.faultyRows > 0)
        for (const std::string& note : counts.ReadingNotes())
            err << "sdtfit: " << file << ": " << note << '\n';
    return read;
}

// A table that cannot be written does not stop the rest; it only changes the exit status.
int WriteTrialTables(const AnalysisKind& kind, const std::vector<TrialTable>& tables,
                     const std::string& file, const std::string& folder, std::ostream& out,
                     std::ostream& err)
{
    std::error_code error;
    // This form reports through error instead of throwing, and a folder that already exists is not
    // an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        err << "sdtfit: " << folder << ": " << FailureBoxText(IoFailureMessage(error.value()))
            << '\n';
        return ExitNoAnalysis;
    }
    // "data/study.csv" gives "study" and standard input gives "trials". It names a table that has
    // no group values.
    const std::string stem = std::filesystem::path(file == "-" ? "trials" : file).stem().string();
    std::set<std::string> used;
    int status = ExitReportComplete;
    for (const TrialTable& table : tables) {
        std::string name;
        // The values "p 1" and "easy" give "p_1_easy".
        for (const std::string& value : table.groupValues) {
            if (!name.empty())
                name += '_';
            name += FileNamePart(value);
        }
        if (name.empty())
            name = FileNamePart(stem);
        // Values that differ only in the characters replaced keep names of their own.
        std::string unique = name;
        // "a b" and "a/b" both become "a_b": the first keeps that name, the second becomes
        // "a_b-2", the next "a_b-3".
        for (int n = 2; used.contains(unique); ++n)
            unique = name + "-" + std::to_string(n);
        used.insert(unique);
        // The ending is appended as text rather than set as an extension, so a dot in the name
        // survives: "p.1" becomes "p.1.rating.in" for the rating kind.
        const std::string path
            = (std::filesystem::path(folder) / (unique + "." + std::string(kind.name) + ".in"))
                  .string();
        try {
            WriteTextFile(path,
                          kind.dataFileLines(table.contents.title, table.contents.countText, false,
                                             table.contents.cells, *table.contents.count));
        } catch (const Failure& failure) {
            err << "sdtfit: " << path << ": " << FailureBoxText(failure.what()) << '\n';
            status = ExitNoAnalysis;
            continue;
        }
        // Reached only after a successful write, so out lists just the files written, such as
        // "DIR/p01.rating.in: 120 trials (p01)" for a table labelled p01.
        out << path << ": " << table.trials << (table.trials == 1 ? " trial" : " trials")
            << (table.label.empty() ? "" : " (" + table.label + ")") << '\n';
    }
    return status;
}
