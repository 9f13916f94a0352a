// The statistics table of the Fit Details window: the likelihood, the goodness of fit and the
// test of equal variance, each statistic with its degrees of freedom, p-value and note.
#include "views/FitDetailsTables.h"

#include "views/CoreText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// How the statistics of the list appear in the table. Most have a row of their own; the degrees
// of freedom and the p-values go in the df and p columns of the rows of the statistics they
// belong to.
struct Companion {
    std::string_view key; // the statistic that goes in a column
    std::string_view of; // the row it goes in
    bool p; // the p column, else df
};
constexpr Companion Companions[] = {
    { "df", "pearson", false },
    { "df", "likelihood_ratio", false },
    { "p_pearson", "pearson", true },
    { "p_likelihood_ratio", "likelihood_ratio", true },
    { "equal_variance_p", "equal_variance_statistic", true },
};

bool IsCompanion(std::string_view key)
{
    return std::any_of(std::begin(Companions), std::end(Companions),
                       [key](const Companion& c) { return c.key == key; });
}

// The goodness of fit first, then the test of equal variance, then the likelihood and
// everything else.
int Group(std::string_view key)
{
    if (key == "pearson" || key == "likelihood_ratio")
        return 0;
    if (key == "equal_variance_statistic")
        return 1;
    return 2;
}

// The row's name where the window words it otherwise than the list.
QString StatisticRowName(const StatisticEntry& entry)
{
    if (entry.key == "equal_variance_statistic")
        return "Equal variance";
    return FromView(entry.label);
}

// What the Note column says of a statistic.
QString StatisticNote(std::string_view key, const FitDetails& details)
{
    const GoodnessOfFitDetail& fit = details.goodnessOfFit;
    const LikelihoodDetail& l = details.likelihood;
    if (key == "pearson" || key == "likelihood_ratio") {
        // A fit that did not converge describes no maximum, so the core gives its statistics no
        // p.
        return fit.degreesOfFreedom <= 0 ? QString("no degrees of freedom")
               : !fit.pearsonP           ? QString("no p-value: the fit did not converge")
                                         : QString();
    }
    if (key == "equal_variance_statistic") {
        if (!details.equalVariance)
            return QString::fromStdString(details.equalVarianceNote);
        const EqualVarianceTest& t = *details.equalVariance;
        return QString("likelihood ratio %1 (equal) - %2 (unequal)")
            .arg(DetailsNumberText(t.equalLikelihoodRatio, 3),
                 DetailsNumberText(t.unequalLikelihoodRatio, 3));
    }
    if (key == "log_likelihood") {
        switch (l.maximum) {
        case MaximumOutcome::Finite:
            return "at the maximum";
        case MaximumOutcome::AtInfinity:
            return "supremum: there is no finite maximum";
        case MaximumOutcome::Undetermined:
            return "at the report's estimates: the maximum could not be located";
        }
    }
    if (key == "parameters") {
        const int criteria = static_cast<int>(details.criteria.size());
        return QString("k: %1 %2, %3")
            .arg(criteria)
            .arg(criteria == 1 ? "criterion" : "criteria", details.unequal ? "mu and sigma" : "d'");
    }
    if (key == "trials")
        return "n";
    if (key == "aic")
        return QString("\u22122 L + 2 k");
    if (key == "bic")
        return QString("\u22122 L + k ln n");
    return {};
}

} // namespace

void StatisticsModel::Prepare(const FitDetails& details)
{
    struct Keyed {
        std::string_view key;
        Row row;
    };
    std::vector<Keyed> rows;
    for (const StatisticEntry& entry : StatisticEntries()) {
        // The degrees of freedom of the test of equal variance, which has no key of its own, are
        // the df of its row.
        if (IsCompanion(entry.key) || entry.key.empty())
            continue;
        const std::optional<double> value = entry.get(details);
        // The test of equal variance keeps its row to say why there is none.
        if (!value && entry.key != "equal_variance_statistic")
            continue;
        Row row { StatisticRowName(entry),
                  DetailsNumberText(value, entry.decimals),
                  {},
                  {},
                  StatisticNote(entry.key, details) };
        if (value && entry.key == "equal_variance_statistic")
            row.df = "1";
        rows.push_back({ entry.key, row });
        // The log-likelihood at the report's own estimates, when its iteration stopped short of
        // the maximum.
        const LikelihoodDetail& l = details.likelihood;
        if (entry.key == "log_likelihood" && l.shortOfMaximum && l.reportLogLikelihood)
            rows.push_back({ {},
                             { "Log-likelihood (report)",
                               DetailsNumberText(*l.reportLogLikelihood, entry.decimals),
                               {},
                               {},
                               "at the report's estimates, where its iteration stopped" } });
    }
    for (const StatisticEntry& entry : StatisticEntries()) {
        for (const Companion& c : Companions) {
            if (c.key != entry.key)
                continue;
            const std::optional<double> value = entry.get(details);
            for (Keyed& keyed : rows) {
                if (keyed.key != c.of || !value)
                    continue;
                if (c.p)
                    keyed.row.p = PValueText(value);
                else
                    keyed.row.df = DetailsNumberText(value, entry.decimals);
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        const int ga = a.key.empty() ? Group("log_likelihood") : Group(a.key);
        const int gb = b.key.empty() ? Group("log_likelihood") : Group(b.key);
        return ga < gb;
    });
    rows_.clear();
    for (Keyed& keyed : rows)
        rows_.push_back(std::move(keyed.row));
}

QStringList StatisticsModel::Headings() const
{
    return { "Value", "df", "p", "Note" };
}

QString StatisticsModel::Text(int row, int column) const
{
    const Row& r = rows_[std::size_t(row)];
    switch (column) {
    case 0:
        return r.value;
    case 1:
        return r.df;
    case 2:
        return r.p;
    case 3:
        return r.note;
    default:
        return {};
    }
}

Qt::Alignment StatisticsModel::Alignment(int column) const
{
    return column == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
}
