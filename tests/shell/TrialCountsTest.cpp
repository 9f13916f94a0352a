// Trial-level files counted into tables (shell/TrialCounts.h). The fixtures in trials/ are made
// by trials/make-fixtures.py in the column conventions of two experiment programs: PsychoPy's
// Builder (psychopy-style.csv: a trailing comma on every line, rows without loop values around
// the loop, None for a missing response) and jsPsych's data.get().csv() (jspsych-style.csv: every
// value quoted, CR LF, HTML stimuli with commas and doubled quotes, instructions between the
// blocks, an empty field for a null response).
//
// The expected counts were computed independently with Python's collections.Counter, in
// tests/shell/trials/:
//
//   python3 -c "
//   import csv, collections
//   M = ('', 'NA', 'NaN', 'nan', 'None')
//   r = [x for x in csv.DictReader(open('psychopy-style.csv'))
//        if x['target_present'] not in M and x['confidence.response'] not in M]
//   print(sorted(collections.Counter((x['participant'], x['target_present'],
//                                     x['confidence.response']) for x in r).items()))
//   r = [x for x in csv.DictReader(open('psychopy-style.csv'))
//        if x['target_present'] not in M and x['key_resp.keys'] not in M]
//   print(sorted(collections.Counter((x['participant'], x['target_present'],
//                                     x['key_resp.keys']) for x in r).items()))
//   r = [x for x in csv.DictReader(open('jspsych-style.csv', newline=''))
//        if x['stim_type'] not in M and x['response'] not in M]
//   print(sorted(collections.Counter((x['subject'], x['condition'], x['stim_type'],
//                                     x['response']) for x in r).items()))
//   print(sum(1 for _ in csv.DictReader(open('psychopy-style.csv'))),
//         sum(1 for _ in csv.DictReader(open('jspsych-style.csv', newline=''))))"
//
// (Counter leaves out the pairs it never saw: those cells are 0 here.)
#include "shell/TrialCounts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(SDT_TRIALS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Counts bytes read in blocks of `block` bytes, so that every boundary is tried.
TrialCounts Count(const std::string& bytes, const TrialMapping& mapping, std::size_t block = 0)
{
    TrialSource source = TrialBytes(bytes);
    if (block > 0) {
        auto whole = source.read;
        source.read = [whole, block](char* buffer, std::size_t size) {
            return whole(buffer, std::min(size, block));
        };
    }
    return CountTrials(source, mapping);
}

std::string FailureOf(const std::string& bytes, const TrialMapping& mapping)
{
    try {
        Count(bytes, mapping);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

// The noise and signal counts of a group's one condition, category by category.
std::vector<std::int64_t> Row(const TrialCounts& counts, const TrialGroup& group, int stimulus,
                              std::size_t condition = 0)
{
    std::vector<std::int64_t> row;
    for (std::size_t k = 0; k < counts.categories.size(); ++k)
        row.push_back(counts.Count(group, condition, stimulus, k));
    return row;
}

TrialMapping PsychoPyRating()
{
    TrialMapping m;
    m.stimulus = "target_present";
    m.signal = "1";
    m.rating = "confidence.response";
    m.by = { "participant" };
    return m;
}

TrialMapping SimpleRating()
{
    TrialMapping m;
    m.stimulus = "stim";
    m.signal = "s";
    m.rating = "r";
    return m;
}

using Counts = std::vector<std::int64_t>;

TEST(TrialCountsTest, PsychoPyRatingsPerParticipantAreCollectionsCounter)
{
    const std::string bytes = Fixture("psychopy-style.csv");
    const TrialCounts c = Count(bytes, PsychoPyRating());
    EXPECT_EQ(c.delimiter, ',');
    EXPECT_EQ(c.categories, (std::vector<std::string> { "1", "2", "3", "4", "5", "6" }));
    EXPECT_EQ(c.signalLevel, "1");
    EXPECT_EQ(c.noiseLevel, "0");
    ASSERT_EQ(c.groups.size(), 3u);
    EXPECT_EQ(c.groups[0].values, (std::vector<std::string> { "P01" }));
    EXPECT_EQ(Row(c, c.groups[0], 0), (Counts { 7, 3, 7, 3, 2, 2 }));
    EXPECT_EQ(Row(c, c.groups[0], 1), (Counts { 1, 0, 1, 2, 5, 6 }));
    EXPECT_EQ(c.groups[1].values, (std::vector<std::string> { "P02" }));
    EXPECT_EQ(Row(c, c.groups[1], 0), (Counts { 3, 6, 2, 5, 3, 0 }));
    EXPECT_EQ(Row(c, c.groups[1], 1), (Counts { 1, 3, 3, 5, 2, 6 }));
    EXPECT_EQ(c.groups[2].values, (std::vector<std::string> { "P10" }));
    EXPECT_EQ(Row(c, c.groups[2], 0), (Counts { 3, 4, 7, 6, 1, 0 }));
    EXPECT_EQ(Row(c, c.groups[2], 1), (Counts { 1, 2, 2, 2, 2, 9 }));
    EXPECT_EQ(c.groups[0].trials, 39);
    // 126 rows: 6 around the loops without a stimulus, 3 without a rating (None).
    EXPECT_EQ(c.rows, 126);
    EXPECT_EQ(c.counted, 117);
    ASSERT_EQ(c.missing.size(), 3u);
    EXPECT_EQ(c.missing[0], (std::pair<std::string, std::int64_t> { "target_present", 6 }));
    EXPECT_EQ(c.missing[1], (std::pair<std::string, std::int64_t> { "confidence.response", 3 }));
    EXPECT_EQ(c.faultyRows, 0);
    EXPECT_EQ(c.GroupLabel(c.groups[2]), "participant P10");

    // The same counts whatever the blocks the bytes arrive in.
    for (std::size_t block : { 1u, 2u, 3u, 7u, 64u }) {
        const TrialCounts again = Count(bytes, PsychoPyRating(), block);
        ASSERT_EQ(again.groups.size(), 3u) << block;
        for (std::size_t g = 0; g < 3; ++g)
            EXPECT_EQ(again.groups[g].counts, c.groups[g].counts) << block;
    }
}

TEST(TrialCountsTest, PsychoPyYesNoKeysAreCollectionsCounter)
{
    TrialMapping m = PsychoPyRating();
    m.rating.clear();
    m.response = "key_resp.keys";
    m.yes = "y";
    const TrialCounts c = Count(Fixture("psychopy-style.csv"), m);
    EXPECT_TRUE(c.yesNo);
    EXPECT_EQ(c.categories, (std::vector<std::string> { "n", "y" }));
    ASSERT_EQ(c.groups.size(), 3u);
    EXPECT_EQ(Row(c, c.groups[0], 0), (Counts { 17, 7 }));
    EXPECT_EQ(Row(c, c.groups[0], 1), (Counts { 2, 13 }));
    EXPECT_EQ(Row(c, c.groups[1], 0), (Counts { 11, 8 }));
    EXPECT_EQ(Row(c, c.groups[1], 1), (Counts { 7, 13 }));
    EXPECT_EQ(Row(c, c.groups[2], 0), (Counts { 14, 7 }));
    EXPECT_EQ(Row(c, c.groups[2], 1), (Counts { 5, 13 }));
}

TEST(TrialCountsTest, JsPsychConditionsPerSubjectAreCollectionsCounter)
{
    TrialMapping m;
    m.stimulus = "stim_type";
    m.signal = "signal";
    m.response = "response";
    m.yes = "j";
    m.condition = "condition";
    m.by = { "subject" };
    const std::string bytes = Fixture("jspsych-style.csv");
    const TrialCounts c = Count(bytes, m);
    EXPECT_EQ(c.categories, (std::vector<std::string> { "f", "j" }));
    EXPECT_EQ(c.noiseLevel, "noise");
    // Sorted: "high contrast" before "low contrast"; "a91qz" before "s7f3k".
    EXPECT_EQ(c.conditions, (std::vector<std::string> { "high contrast", "low contrast" }));
    ASSERT_EQ(c.groups.size(), 2u);
    EXPECT_EQ(c.groups[0].values, (std::vector<std::string> { "a91qz" }));
    EXPECT_EQ(Row(c, c.groups[0], 0, 0), (Counts { 5, 5 }));
    EXPECT_EQ(Row(c, c.groups[0], 1, 0), (Counts { 2, 10 }));
    EXPECT_EQ(Row(c, c.groups[0], 0, 1), (Counts { 6, 2 }));
    EXPECT_EQ(Row(c, c.groups[0], 1, 1), (Counts { 9, 5 }));
    EXPECT_EQ(c.groups[1].values, (std::vector<std::string> { "s7f3k" }));
    EXPECT_EQ(Row(c, c.groups[1], 0, 0), (Counts { 8, 1 }));
    EXPECT_EQ(Row(c, c.groups[1], 1, 0), (Counts { 2, 11 }));
    EXPECT_EQ(Row(c, c.groups[1], 0, 1), (Counts { 8, 4 }));
    EXPECT_EQ(Row(c, c.groups[1], 1, 1), (Counts { 3, 7 }));
    // 100 rows: 4 instructions without a stimulus type, 8 null responses.
    EXPECT_EQ(c.rows, 100);
    EXPECT_EQ(c.counted, 88);
    EXPECT_EQ(c.MissingRows(), 12);

    // Given in their own order, the conditions keep it.
    m.conditionLevels = { "low contrast", "high contrast" };
    const TrialCounts ordered = Count(bytes, m, 5);
    EXPECT_EQ(Row(ordered, ordered.groups[0], 1, 0), (Counts { 9, 5 }));
    EXPECT_EQ(Row(ordered, ordered.groups[0], 1, 1), (Counts { 2, 10 }));
}

TEST(TrialCountsTest, RowWithTooFewFieldsIsNamedAndTheOthersCounted)
{
    const TrialCounts c = Count("stim,r\ns,3\nn\nn,2\ns,1\n", SimpleRating());
    EXPECT_EQ(c.counted, 3);
    EXPECT_EQ(c.faultyRows, 1);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].line, 3);
    EXPECT_EQ(c.faults[0].message, "line 3, column 2 (\"r\"): 1 field where the header (line 1) "
                                    "has 2: this column and those after it are missing");
    // A field beyond the header's is a fault too; an empty one (a trailing comma) is not.
    const TrialCounts extra = Count("stim,r\ns,3,\nn,2,x\nn,1\n", SimpleRating());
    EXPECT_EQ(extra.counted, 2);
    ASSERT_EQ(extra.faults.size(), 1u);
    EXPECT_EQ(extra.faults[0].message.rfind("line 3, column 3: 3 fields where the header", 0), 0u)
        << extra.faults[0].message;
}

// Groups are keyed by their values as a tuple: no bytes within the values (a unit separator, a
// comma, a line break) make two groups one.
TEST(TrialCountsTest, GroupsOfTwoColumnsAreKeptApartWhateverTheirBytes)
{
    TrialMapping m = SimpleRating();
    m.by = { "p", "q" };
    const std::string us = "\x1f"; // the unit separator
    const std::string bytes = "stim,r,p,q\ns,1,a" + us + ",b\nn,1,a," + us + "b\ns,2,a," + us
                              + "b\nn,2,\"a,\",b\ns,1,a,\",b\"\nn,2,a" + us + ",b\n";
    const TrialCounts c = Count(bytes, m, 7);
    ASSERT_EQ(c.groups.size(), 4u);
    std::vector<std::pair<std::vector<std::string>, std::int64_t>> groups;
    for (const TrialGroup& g : c.groups)
        groups.emplace_back(g.values, g.trials);
    const decltype(groups) expected { { { "a", us + "b" }, 2 },
                                      { { "a", ",b" }, 1 },
                                      { { "a" + us, "b" }, 2 },
                                      { { "a,", "b" }, 1 } };
    EXPECT_EQ(groups, expected);
}

TEST(TrialCountsTest, StimulusOutsideTheTwoLevels)
{
    const std::string bytes = "stim,r\ns,3\nn,2\nx,1\ns,1\n";
    // Without the noise level named, a third level is an error that lists them all.
    EXPECT_EQ(FailureOf(bytes, SimpleRating()),
              "line 4, column 1 (\"stim\"): a third level \"x\": the column has 3 levels, \"s\" "
              "(2 rows, first at line 2), \"n\" (1 row, first at line 3), \"x\" (1 row, first at "
              "line 4); the signal level is \"s\": name the noise level (--noise) and rows with "
              "any other level are left out");
    // With it, the row is left out and named.
    TrialMapping m = SimpleRating();
    m.noise = "n";
    const TrialCounts c = Count(bytes, m);
    EXPECT_EQ(c.counted, 3);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].message, "line 4, column 1 (\"stim\"): \"x\" is neither the signal "
                                   "level \"s\" nor the noise level \"n\"");
    // A signal level the column never has.
    m.signal = "S";
    EXPECT_EQ(FailureOf(bytes, m).rfind("line 1, column 1 (\"stim\"): no row has the signal "
                                        "level \"S\"; the column's levels are \"s\"",
                                        0),
              0u);
}

TEST(TrialCountsTest, RatingOutsideTheGivenLevels)
{
    TrialMapping m = SimpleRating();
    m.ratingLevels = { "low", "mid", "high" };
    const TrialCounts c = Count("stim,r\ns,high\nn,low\nn,medium\ns,mid\n", m);
    EXPECT_EQ(c.categories, (std::vector<std::string> { "low", "mid", "high" }));
    EXPECT_EQ(c.counted, 3);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].message, "line 4, column 2 (\"r\"): \"medium\" is not one of the "
                                   "rating's levels \"low\", \"mid\", \"high\"");
    // Text levels without their order: the line and column of the first text.
    EXPECT_EQ(FailureOf("stim,r\ns,2\nn,high\n", SimpleRating()),
              "line 3, column 2 (\"r\"): \"high\" is not a number: the rating's levels sort by "
              "their value only when all are numbers; give their order (--levels)");
}

// The advice at the end of these messages is the mapping's: the import window gives its own
// words, the checks and the rest of the message stay the same.
TEST(TrialCountsTest, AdviceInTheWordsOfTheMapping)
{
    TrialMapping m = SimpleRating();
    m.words = { "NOISE", "NO", "LEVELS" };
    const std::string third = FailureOf("stim,r\ns,3\nn,2\nx,1\n", m);
    EXPECT_EQ(third.substr(third.find("; the signal")),
              "; the signal level is \"s\": NOISE and rows with any other level are left out");
    EXPECT_EQ(FailureOf("stim,r\ns,2\nn,high\n", m),
              "line 3, column 2 (\"r\"): \"high\" is not a number: the rating's levels sort by "
              "their value only when all are numbers; LEVELS");
    TrialMapping yesNo = m;
    yesNo.rating.clear();
    yesNo.response = "r";
    yesNo.yes = "y";
    const std::string response = FailureOf("stim,r\ns,y\nn,n\ns,m\n", yesNo);
    EXPECT_EQ(response.substr(response.find("; the yes")),
              "; the yes level is \"y\": NO and rows with any other level are left out");
}

TEST(TrialCountsTest, EmptyFileHeaderOnlyAndBinaryFile)
{
    EXPECT_EQ(FailureOf("", SimpleRating()),
              "line 1: the file is empty: a trial file begins with a header row that names its "
              "columns, then one row per trial");
    EXPECT_EQ(FailureOf("\r\n\n", SimpleRating()).rfind("line 1: the file is empty", 0), 0u);
    EXPECT_EQ(FailureOf("stim,r\r\n", SimpleRating()),
              "line 2: no trials: the file has its header (line 1) and no rows after it");
    EXPECT_EQ(FailureOf(std::string("stim,r\ns,3\nn,\0\x01\x02", 16), SimpleRating()),
              "line 3, column 2 (\"r\"): a NUL byte: this is a binary file, not CSV text");
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(FailureOf(png, SimpleRating()),
              "line 3, column 1: a NUL byte: this is a binary file, not CSV text");
    // A column the header does not have.
    EXPECT_EQ(FailureOf("stimulus,rating\ns,1\n", SimpleRating()),
              "line 1: the header has no column \"stim\"; its columns are \"stimulus\", "
              "\"rating\"");
}

TEST(TrialCountsTest, TabsByteOrderMarkWindows1252AndAnyLineEnds)
{
    TrialMapping m = SimpleRating();
    m.by = { "who" };
    // A TSV with a BOM, CR LF, CR and LF line ends, a Windows-1252 name and quoted fields.
    const std::string bytes = "\xEF\xBB\xBFwho\tstim\tr\r\nM\xFCller\ts\t2\rM\xFCller\tn\t1\n"
                              "\"Smith, J\"\t\"s\"\t3\r\n\r\n  \nSmith, J\tn\t\"1.0\"";
    for (std::size_t block : { 0u, 1u, 2u }) {
        const TrialCounts c = Count(bytes, m, block);
        EXPECT_EQ(c.delimiter, '\t');
        EXPECT_EQ(c.columns, (std::vector<std::string> { "who", "stim", "r" }));
        // 1 and 1.0 are one level.
        EXPECT_EQ(c.categories, (std::vector<std::string> { "1", "2", "3" }));
        ASSERT_EQ(c.groups.size(), 2u);
        EXPECT_EQ(c.groups[0].values, (std::vector<std::string> { "M\xC3\xBCller" }));
        EXPECT_EQ(Row(c, c.groups[0], 0), (Counts { 1, 0, 0 }));
        EXPECT_EQ(Row(c, c.groups[0], 1), (Counts { 0, 1, 0 }));
        EXPECT_EQ(c.groups[1].values, (std::vector<std::string> { "Smith, J" }));
        EXPECT_EQ(Row(c, c.groups[1], 0), (Counts { 1, 0, 0 }));
        EXPECT_EQ(Row(c, c.groups[1], 1), (Counts { 0, 0, 1 }));
    }
}

TEST(TrialCountsTest, LinesCountPhysicalLinesAcrossQuotedLineBreaks)
{
    TrialMapping m = SimpleRating();
    m.noise = "n";
    const TrialCounts c = Count("note,stim,r\n\"two\nlines\",s,1\r\n\"a\r\nb\",x,2\n,n,2\n", m);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].line, 4);
    EXPECT_EQ(c.counted, 2);
}

TEST(TrialCountsTest, MissingValuesAreSkippedAndCountedByColumn)
{
    TrialMapping m = SimpleRating();
    m.by = { "p" };
    const TrialCounts c = Count("p,stim,r\n1,s,2\n1,NA,2\n1,n,NaN\n,n,1\n1,None,1\n1,n,nan\n1,n,1\n",
                                m);
    EXPECT_EQ(c.counted, 2);
    EXPECT_EQ(c.missing, (std::vector<std::pair<std::string, std::int64_t>> {
                             { "stim", 2 }, { "r", 2 }, { "p", 1 } }));
    EXPECT_EQ(c.ReadingNotes(),
              (std::vector<std::string> {
                  "Read 7 rows of trials; counted 2 trials into 1 table.",
                  "Skipped 5 rows with a missing value: 2 in \"stim\", 2 in \"r\", 1 in \"p\"." }));
}

TEST(TrialCountsTest, YesNoWithAThirdResponse)
{
    TrialMapping m;
    m.stimulus = "stim";
    m.signal = "s";
    m.response = "key";
    m.yes = "j";
    const std::string bytes = "stim,key\ns,j\nn,f\ns,space\n";
    EXPECT_EQ(FailureOf(bytes, m).rfind("line 4, column 2 (\"key\"): a third level \"space\"", 0),
              0u);
    m.no = "f";
    const TrialCounts c = Count(bytes, m);
    EXPECT_EQ(c.counted, 2);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].message, "line 4, column 2 (\"key\"): \"space\" is neither the yes level "
                                   "\"j\" nor the no level \"f\"");
}

TEST(TrialCountsTest, ManyFaultsKeepTheFirstMessages)
{
    std::string bytes = "stim,r\n";
    for (int i = 0; i < 50; ++i)
        bytes += "s\nn,1\ns,2\n";
    const TrialCounts c = Count(bytes, SimpleRating());
    EXPECT_EQ(c.faultyRows, 50);
    EXPECT_EQ(c.faults.size(), MaxReportedRowFaults);
    EXPECT_EQ(c.counted, 100);
    EXPECT_EQ(c.ReadingNotes().back(), "  and 30 more");
}

TEST(TrialCountsTest, CancelStopsTheReading)
{
    const std::string bytes = Fixture("psychopy-style.csv");
    TrialSource source = TrialBytes(bytes);
    EXPECT_THROW(CountTrials(source, PsychoPyRating(), [](std::int64_t) { return false; }),
                 TrialsCancelled);
}

TEST(TrialCountsTest, MappingProblems)
{
    TrialMapping m = SimpleRating();
    m.response = "stim";
    m.yes = "s";
    EXPECT_EQ(FailureOf("stim,r\ns,1\n", m),
              "give either a response column with its yes level or a rating column");
    m = SimpleRating();
    m.by = { "stim" };
    EXPECT_EQ(FailureOf("stim,r\ns,1\n", m),
              "the column \"stim\" is both the stimulus and the grouping column");
    EXPECT_EQ(FailureOf("stim,r,stim\ns,1,s\n", SimpleRating()),
              "line 1, column 3 (\"stim\"): a second column named \"stim\" (the first is column "
              "1): rename one of them");
}

TEST(TrialCountsTest, SurveyListsTheColumnsFirstRowsAndLevels)
{
    const std::string bytes = Fixture("jspsych-style.csv");
    TrialSource source = TrialBytes(bytes);
    const TrialSurvey survey = SurveyTrials(source, 3);
    EXPECT_EQ(survey.columns.size(), 11u);
    EXPECT_EQ(survey.columns[9], "stim_type");
    ASSERT_EQ(survey.firstRows.size(), 3u);
    EXPECT_EQ(survey.firstRows[1][1],
              "<img src=\"img/grating.png\" style=\"opacity: 0.3, 1\">");
    EXPECT_EQ(survey.levels[9], (std::vector<std::string> { "noise", "signal" }));
    EXPECT_EQ(survey.levels[2], (std::vector<std::string> { "0", "f", "j" }));
    EXPECT_EQ(survey.rows, 100);
    EXPECT_FALSE(survey.manyLevels[2]);

    std::string many = "id,x\n";
    for (std::size_t i = 0; i < MaxSurveyLevels + 1; ++i)
        many += std::to_string(i) + ",a\n";
    TrialSource manySource = TrialBytes(many);
    const TrialSurvey wide = SurveyTrials(manySource, 0);
    EXPECT_TRUE(wide.manyLevels[0]);
    EXPECT_EQ(wide.levels[1], (std::vector<std::string> { "a" }));

    // The first rows with the lines they begin on, as the counting's messages number them: after
    // a blank line and a field with a line break the rows are not the lines less one.
    TrialSource quoted = TrialBytes("\nstim,r\ns,\"3\n\"\nn,2\n");
    const TrialSurvey lines = SurveyTrials(quoted, 5);
    EXPECT_EQ(lines.headerLine, 2);
    EXPECT_EQ(lines.firstLines, (std::vector<std::int64_t> { 3, 5 }));
}

TEST(TrialCountsTest, LevelOrder)
{
    EXPECT_TRUE(LevelLess("2", "10"));
    EXPECT_TRUE(LevelLess("-1", "0.5"));
    EXPECT_TRUE(LevelLess("9", "a"));
    EXPECT_TRUE(LevelLess("B", "a"));
    EXPECT_EQ(SplitLevels(" low, mid ,high,"), (std::vector<std::string> { "low", "mid", "high" }));
}

} // namespace
