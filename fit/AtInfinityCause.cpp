// The cause of a maximum at infinity, in words: what runs off, and which empty cells drive it.
#include "fit/TableLikelihood.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// "category 2", "categories 1, 2 and 4", "categories 1, 2, 3 and 9 more".
std::string UnitList(const CellTable& table, const std::vector<int>& units)
{
    constexpr std::size_t Shown = 5;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < units.size() && i < Shown; ++i)
        words.push_back(std::to_string(units[i]));
    if (units.size() > Shown)
        words.push_back(std::to_string(units.size() - Shown) + " more");
    return (units.size() == 1 ? table.unitNoun : table.unitNounPlural) + " " + JoinWords(words);
}

} // namespace

std::string AtInfinityCause(const CellTable& table, const MaximumSearch& search)
{
    // The parameters that have run off: criteria and mu far out on the z axis, sigma at a limit.
    constexpr double FarOut = 6;
    std::vector<std::string> running;
    const ModelPoint& p = search.point;
    std::vector<std::string> criteria;
    std::size_t far = 0;
    for (std::size_t j = 0; j < p.c.size(); ++j) {
        if (!(std::fabs(p.c[j]) > FarOut))
            continue;
        if (++far <= 5)
            criteria.push_back(std::to_string(j + 1));
    }
    if (far > 5)
        criteria.push_back(std::to_string(far - 5) + " more");
    if (far > 0)
        running.push_back((far == 1 ? "criterion " : "criteria ") + JoinWords(criteria));
    if (std::fabs(p.Mu()) > FarOut)
        running.emplace_back("mu");
    // "criterion 2 runs", "criteria 1 and 2 run", "criterion 2 and mu run".
    const char* runs = running.size() > 1 || far > 1 ? " run" : " runs";
    std::string text = "the likelihood keeps rising as ";
    if (search.sigmaToZero || search.sigmaToInfinity) {
        text += "sigma runs off to ";
        text += search.sigmaToZero ? "0" : "infinity";
        if (!running.empty())
            text += " and " + JoinWords(running) + runs + " off";
    } else if (!running.empty()) {
        text += JoinWords(running) + runs + " off to infinity";
    } else {
        text += "the parameters run off to infinity";
    }

    // The cells that drive it, grouped by kind: "no noise trials in categories 2 and 3".
    std::map<int, std::vector<int>> byKind;
    for (std::size_t i : search.vanishingCells) {
        const LikelihoodCell& cell = table.cells[i];
        std::vector<int>& units = byKind[cell.kind];
        if (units.empty() || units.back() != cell.unit)
            units.push_back(cell.unit);
    }
    for (const auto& [kind, units] : byKind) {
        const std::string name = static_cast<std::size_t>(kind) < table.emptyNames.size()
                                     ? table.emptyNames[static_cast<std::size_t>(kind)]
                                     : std::string("trials");
        text += "; no " + name + " in " + UnitList(table, units);
    }
    // No cell vanishes: the points themselves ask for a slope the model cannot take.
    if (byKind.empty() && search.sigmaToInfinity)
        text += "; the observed points fall along a line of slope 0 or less in Gaussian "
                "coordinates";
    else if (byKind.empty() && search.sigmaToZero)
        text += "; the observed points fall along a vertical line in Gaussian coordinates";
    return text;
}
