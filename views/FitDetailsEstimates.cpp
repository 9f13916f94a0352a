// The estimates table of the Fit Details window: each estimate with its standard error, Wald
// and profile-likelihood intervals, and its value at the likelihood's own maximum.
#include "views/FitDetailsTables.h"

#include "views/CoreText.h"

namespace {

// With the locale's decimal separator, as the tables' numbers.
QString ProfileMeaning()
{
    // 3.841 is the 95% point of chi-square on 1 degree of freedom, so the interval holds the
    // values that a likelihood-ratio test at the 5% level would not reject.
    return QString("95% profile-likelihood interval: the values where 2 (L_max \u2212 L) \u2264 "
                   "%1, the other parameters maximised again.")
        .arg(DetailsNumberText(3.841, 3));
}

} // namespace

void EstimatesModel::Prepare(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    // The report's iteration may stop a little short of the maximum; then the estimates at the
    // maximum go in a last column, so the columns before it stay where a spreadsheet expects them.
    atMaximum_ = details.estimated && l.searched && l.Finite() && l.shortOfMaximum;
    // The list keeps pointers to the elements of EstimateEntries(), not copies, so those elements
    // must outlive this model's use of them. Without estimates it stays empty.
    entries_.clear();
    if (details.estimated)
        for (const EstimateEntry& entry : EstimateEntries())
            if (entry.Shown(details.unequal))
                entries_.push_back(&entry);

    // The note under the table: how the intervals are formed, or why they are missing.
    bool anyProfile = false, anyUnbounded = false, anyUndetermined = false;
    // Rows and Estimate read entries_ and Fit(), not the details passed in. So entries_ must be
    // filled before this point, and Fit() must already give the same fit.
    const int rows = Rows();
    for (int row = 0; row < rows; ++row) {
        const EstimateDetail& e = Estimate(row);
        if (!e.profile)
            continue;
        anyProfile = true;
        // Both ends of each interval are looked at, so that the note explains only the special
        // marks that occur in this table.
        for (const ProfileEnd* end : { &e.profile->lower, &e.profile->upper }) {
            anyUnbounded |= end->kind == ProfileEnd::Kind::Unbounded;
            anyUndetermined |= end->kind == ProfileEnd::Kind::Undetermined;
        }
    }
    QStringList note;
    if (details.estimated) {
        note << (details.covariance.empty()
                     ? QString::fromStdString("No standard errors: " + details.covarianceNote)
                     : QString("The Wald interval of A(z) is formed on the probit scale and mapped "
                               "back."));
        // A reason for missing profiles takes precedence; with neither a reason nor a profile in
        // the rows, the note says nothing of profile intervals.
        if (!l.profileNote.empty()) {
            note << QString::fromStdString("No profile intervals: " + l.profileNote);
        } else if (anyProfile) {
            // section drops what stands before the first ": ", so "95% profile-likelihood
            // interval: the values where ..." goes on as "Profile intervals: the values where
            // ...". Rewording ProfileMeaning must keep that separator.
            QString profile = "Profile intervals: " + ProfileMeaning().section(": ", 1);
            if (anyUnbounded)
                profile += QString(
                    " \u2212\u221e, +\u221e (0 for sigma, 0 or 1 for A(z)): the likelihood never "
                    "falls that far.");
            if (anyUndetermined)
                profile += " ?: the profile could not be followed to its endpoint.";
            note << profile;
        }
    }
    note_ = note.join('\n');
}

int EstimatesModel::Rows() const
{
    // The named estimates come first, then the criteria. With 3 entries and 4 criteria there are 7
    // rows: 0 to 2 are entries, 3 to 6 criteria. The other methods split a row number in the same
    // way.
    return Fit().estimated ? static_cast<int>(entries_.size() + Fit().criteria.size()) : 0;
}

QStringList EstimatesModel::Headings() const
{
    QStringList headings { "Estimate",        "Std. error",         "Wald 95%\nlower",
                           "Wald 95%\nupper", "Profile 95%\nlower", "Profile 95%\nupper" };
    // Only the last column is optional, so the numbers 0 to 5 used in Text, Tip and HeadingTip
    // mean the same with or without it.
    if (atMaximum_)
        headings << "At the\nmaximum";
    return headings;
}

QString EstimatesModel::HeadingTip(int column) const
{
    switch (column) {
    case 2:
    case 3:
        return "Estimate \u00b1 1.96 standard errors.";
    case 4:
    case 5:
        return ProfileMeaning();
    case 6:
        return "Where the likelihood is highest; the report's iteration stopped a little before "
               "it.";
    default:
        return {};
    }
}

const EstimateDetail& EstimatesModel::Estimate(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    // With 3 entries, row 4 is criteria[1]. Nothing checks the upper end, so the row must be below
    // Rows().
    return r < entries_.size() ? entries_[r]->get(Fit()) : Fit().criteria[r - entries_.size()];
}

std::optional<double> EstimatesModel::AtMaximum(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    const LikelihoodDetail& l = Fit().likelihood;
    if (r < entries_.size())
        return entries_[r]->atMaximum(l);
    const std::size_t j = r - entries_.size();
    // The likelihood's list of criteria is separate from the fit's and may be shorter; a row
    // beyond its end has no value rather than reading past it.
    return j < l.criteria.size() ? std::optional<double>(l.criteria[j]) : std::nullopt;
}

QString EstimatesModel::RowName(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    if (r < entries_.size())
        return FromView(entries_[r]->label);
    // Criteria are numbered from 1: with 3 entries, row 3 is "Criterion 1".
    return QString("Criterion %1").arg(r - entries_.size() + 1);
}

QString EstimatesModel::Text(int row, int column) const
{
    const EstimateDetail& e = Estimate(row);
    switch (column) {
    case 0:
        return DetailsNumberText(e.estimate);
    case 1:
        return DetailsNumberText(e.standardError);
    case 2:
        return DetailsNumberText(e.lower);
    case 3:
        return DetailsNumberText(e.upper);
    case 4:
    case 5:
        // Criteria, intercept and slope have no profile: their cells stay empty.
        if (!e.profile)
            return {};
        return ProfileEndText(column == 4 ? e.profile->lower : e.profile->upper);
    case 6:
        // The guard matches the one in Headings, so the values at the maximum appear only along
        // with their column.
        return atMaximum_ ? DetailsNumberText(AtMaximum(row)) : QString();
    default:
        return {};
    }
}

QString EstimatesModel::Tip(int row, int column) const
{
    const EstimateDetail& e = Estimate(row);
    // Only the two profile columns have cell tips, and only in rows with a profile; this test also
    // guards the dereference below.
    if ((column != 4 && column != 5) || !e.profile)
        return {};
    switch ((column == 4 ? e.profile->lower : e.profile->upper).kind) {
    case ProfileEnd::Kind::Unbounded:
        return "The likelihood never falls far enough on this side: the interval reaches the "
               "limit of the parameter.";
    case ProfileEnd::Kind::Undetermined:
        return "The profile could not be followed to its endpoint.";
    // An endpoint that was found needs no explanation and gets the empty tip. Without a default, a
    // compiler can warn when a new kind is not handled here.
    case ProfileEnd::Kind::Found:
        break;
    }
    return {};
}
