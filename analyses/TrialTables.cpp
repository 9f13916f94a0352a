/*
 * Turns counted trials into tables shaped like data files, one per group, and fits them. Counts
 * are stored as text at the column and row that kind.GridCell gives, and TrialTableCount reads
 * them back through the same mapping, so both need the same kind. FitTrialTable turns a Failure
 * into a message, which lets SummariseTrialTables go on to the next table; it fits all tables
 * first and writes to the log afterwards.
 */
#include "analyses/TrialTables.h"

#include "base/Failure.h"
#include "fit/GroupSummary.h"
#include "fit/LikelihoodVerdict.h"
#include "shell/TextEncoding.h"

#include <string>

std::vector<TrialTable> MakeTrialTables(const AnalysisKind& kind, const TrialCounts& counts,
                                        std::string_view fileName)
{
    const bool byCategories = kind.trialUnits == TrialUnits::ResponseCategories;
    // A single condition passes, because the rating branch below reads condition index 0 only; the
    // trials of further conditions would silently drop out.
    if (byCategories && counts.conditions.size() > 1)
        throw Failure("a rating table has no conditions: make a table per condition by "
                      "grouping by the condition's column instead");
    if (!byCategories && !counts.yesNo)
        throw Failure("a conditions table counts yes and no responses: give the response "
                      "column and its yes level, not a rating");
    const int units = static_cast<int>(byCategories ? counts.categories.size()
                                                    : counts.conditions.size());
    std::vector<TrialTable> tables;
    tables.reserve(counts.groups.size());
    for (const TrialGroup& group : counts.groups) {
        TrialTable table;
        table.groupValues = group.values;
        table.label = counts.GroupLabel(group);
        table.trials = group.trials;
        DataFileContents& contents = table.contents;
        contents.title
            = TitleLine(DecodeTextLine(fileName) + (table.label.empty() ? "" : ": " + table.label));
        contents.countText = std::to_string(units);
        contents.count = units;
        for (int unit = 0; unit < units; ++unit) {
            for (int cell = 0; cell < static_cast<int>(kind.cellKinds.size()); ++cell) {
                const auto u = static_cast<std::size_t>(unit);
                // A rating table takes the cell itself as Count's third index and the unit as the
                // last. A conditions table splits the cell into two indices: cell 2 gives 1 and 0,
                // cell 3 gives 1 and 1.
                const std::int64_t n
                    = byCategories ? counts.Count(group, 0, cell, u)
                                   : counts.Count(group, u, cell / 2, static_cast<std::size_t>(cell % 2));
                const auto [column, row] = kind.GridCell(unit, cell);
                contents.cells.SetCell(column, row, std::to_string(n));
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::int64_t TrialTableCount(const AnalysisKind& kind, const TrialTable& table, int unit, int cell)
{
    const auto [column, row] = kind.GridCell(unit, cell);
    const std::string_view text = table.contents.cells.Cell(column, row);
    // An empty cell counts as 0; text that does not begin with a number makes std::stoll throw.
    return text.empty() ? 0 : std::stoll(std::string(text));
}

TrialTableFit FitTrialTable(const AnalysisKind& kind, const TrialTable& table, bool equal)
{
    TrialTableFit fit;
    DiscardingOutputLog report;
    try {
        AnalysisRun run = kind.run({ table.contents.title, *table.contents.count,
                                     table.contents.cells, equal },
                                   report, true);
        if (run.invalidCell)
            fit.message = run.invalidCell->message;
        else if (!run.note.empty())
            fit.message = run.note;
        fit.details = std::move(run.details);
    } catch (const FailureWithVerdict& failure) {
        // The details this failure carries are not taken over, so the table counts as having no
        // fit.
        fit.message = FailureBoxText(failure.what());
    } catch (const Failure& failure) {
        fit.message = FailureBoxText(failure.what());
    }
    return fit;
}

bool SummariseTrialTables(const AnalysisKind& kind, const std::vector<TrialTable>& tables,
                          bool equal, std::string_view heading, OutputLog& log,
                          const std::function<bool()>& cancelled)
{
    std::vector<std::optional<FitDetails>> fits;
    std::vector<std::string> failures;
    for (const TrialTable& table : tables) {
        if (cancelled && cancelled())
            return false;
        TrialTableFit fit = FitTrialTable(kind, table, equal);
        const std::string name = table.label.empty() ? table.contents.title : table.label;
        if (!fit.message.empty())
            failures.push_back(name + ": " + fit.message);
        else if (fit.details && fit.details->estimated
                 && fit.details->likelihood.maximum == MaximumOutcome::AtInfinity)
            failures.push_back(name + ": " + NoFiniteMaximumMessage(fit.details->likelihood));
        // One entry goes in per table. A message outweighs details, which FitTrialTable moves over
        // even beside a note; a maximum at infinity sets no message, so its details stay in the
        // summary although the table is listed above.
        fits.push_back(fit.message.empty() ? std::move(fit.details) : std::nullopt);
    }
    log.AddOutputLine(heading);
    for (const std::string& line : failures)
        log.AddOutputLine(line);
    log.AddOutputLine("");
    const GroupSummary summary = SummariseGroup(fits);
    // The breakdown by model is worked out only for mixed models; otherwise an empty list is
    // passed.
    PrintGroupSummary(summary, log, summary.mixedModels ? SummariseByModel(fits)
                                                        : std::vector<GroupSummary> {});
    return true;
}
