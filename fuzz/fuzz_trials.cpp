// The trial-file reader and counter (shell/CsvRecords.h, shell/TrialCounts.h) on arbitrary bytes.
// The file's own first columns are mapped (the stimulus to the first with its first level as
// signal, the rating to the second, the groups to the third), so the counting gets past the
// header. Every row must be counted, skipped for a missing value or left out with a message; the
// counts must add up; and bytes read in blocks of any size must count the same as read whole.
#include "shell/TrialCounts.h"

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome {
    bool counted = false;
    std::string failure;
    TrialCounts counts;
};

Outcome Count(std::string_view bytes, const TrialMapping& mapping, std::size_t block)
{
    TrialSource source = TrialBytes(bytes);
    if (block > 0) {
        auto whole = source.read;
        source.read = [whole, block](char* buffer, std::size_t size) {
            return whole(buffer, std::min(size, block));
        };
    }
    Outcome outcome;
    try {
        outcome.counts = CountTrials(source, mapping);
        outcome.counted = true;
    } catch (const Failure& failure) {
        outcome.failure = failure.what();
        Check(!outcome.failure.empty());
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t block = 1 + data[0] % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TrialSurvey survey;
    try {
        TrialSource source = TrialBytes(bytes);
        survey = SurveyTrials(source, 5);
    } catch (const Failure&) {
        return 0;
    }
    Check(survey.rows > 0);
    Check(survey.firstRows.size() <= 5);
    Check(survey.levels.size() == survey.columns.size());
    if (survey.columns.size() < 2 || survey.levels[0].empty())
        return 0;

    TrialMapping mapping;
    mapping.stimulus = survey.columns[0];
    mapping.signal = survey.levels[0].front();
    mapping.rating = survey.columns[1];
    if (survey.columns.size() > 2)
        mapping.by = { survey.columns[2] };

    const Outcome whole = Count(bytes, mapping, 0);
    const Outcome blocks = Count(bytes, mapping, block);
    // A file that fails, fails however it is read (the message may differ: a binary file read
    // in small blocks can fail on its header before its NUL byte is seen).
    Check(whole.counted == blocks.counted);
    if (!whole.counted)
        return 0;
    const TrialCounts& c = whole.counts;
    Check(c.counted + c.MissingRows() + c.faultyRows == c.rows);
    Check(c.faults.size() <= MaxReportedRowFaults);
    Check(static_cast<std::int64_t>(c.faults.size()) <= c.faultyRows);
    std::int64_t total = 0;
    for (const TrialGroup& group : c.groups) {
        Check(group.counts.size() == c.conditions.size() * 2 * c.categories.size());
        const std::int64_t sum
            = std::accumulate(group.counts.begin(), group.counts.end(), std::int64_t { 0 });
        Check(sum == group.trials && sum > 0);
        total += sum;
    }
    Check(total == c.counted);
    Check(blocks.counts.groups.size() == c.groups.size());
    for (std::size_t g = 0; g < c.groups.size(); ++g)
        Check(blocks.counts.groups[g].counts == c.groups[g].counts);
    return 0;
}
