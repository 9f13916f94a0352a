#include "views/FitDetailsTables.h"

#include "fit/AnalysisKind.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// p-values as journals print them: three decimals, and "< 0.001" below that.
QString PText(const std::optional<double>& p)
{
    if (!p)
        return {};
    if (*p < 0.001)
        return "< " + DetailsNumberText(0.001, 3);
    return DetailsNumberText(*p, 3);
}

// With the locale's decimal separator, as the tables' numbers.
QString ProfileMeaning()
{
    return QString("95% profile-likelihood interval: the values where 2 (L_max \u2212 L) \u2264 "
                   "%1, the other parameters maximised again.")
        .arg(DetailsNumberText(3.841, 3));
}

} // namespace

QString DetailsNumberText(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

QString DetailsNumberText(const std::optional<double>& value, int decimals)
{
    return value ? DetailsNumberText(*value, decimals) : QString();
}

QString ProfileEndText(const ProfileEnd& end, int decimals)
{
    switch (end.kind) {
    case ProfileEnd::Kind::Found:
        return DetailsNumberText(end.value, decimals);
    case ProfileEnd::Kind::Unbounded:
        if (std::isinf(end.value))
            return end.value < 0 ? QString("\u2212\u221e") : QString("+\u221e");
        return DetailsNumberText(end.value, decimals);
    case ProfileEnd::Kind::Undetermined:
        break;
    }
    return "?";
}

// --- DetailsModel ---

DetailsModel::DetailsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void DetailsModel::SetDetails(std::shared_ptr<const FitDetails> details)
{
    beginResetModel();
    details_ = std::move(details);
    if (details_)
        Prepare(*details_);
    columns_ = details_ ? static_cast<int>(Headings().size()) : 0;
    endResetModel();
}

int DetailsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !details_ ? 0 : Rows();
}

int DetailsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant DetailsModel::data(const QModelIndex& index, int role) const
{
    if (!details_ || !index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), index.column());
    case Qt::ToolTipRole: {
        const QString tip = Tip(index.row(), index.column());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Alignment(index.column()));
    default:
        return {};
    }
}

QVariant DetailsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!details_)
        return {};
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(RowName(section)) : QVariant();
    if (role == Qt::DisplayRole)
        return Headings().value(section);
    if (role == Qt::ToolTipRole) {
        const QString tip = HeadingTip(section);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

// --- EstimatesModel ---

void EstimatesModel::Prepare(const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    // The report's iteration may stop a little short of the maximum; then the estimates at the
    // maximum go in a last column, so the columns before it stay where a spreadsheet expects them.
    atMaximum_ = details.estimated && l.searched && l.Finite() && l.shortOfMaximum;
    entries_.clear();
    if (details.estimated)
        for (const EstimateEntry& entry : EstimateEntries())
            if (entry.Shown(details.unequal))
                entries_.push_back(&entry);

    // The note under the table: how the intervals are formed, or why they are missing.
    bool anyProfile = false, anyUnbounded = false, anyUndetermined = false;
    const int rows = Rows();
    for (int row = 0; row < rows; ++row) {
        const EstimateDetail& e = Estimate(row);
        if (!e.profile)
            continue;
        anyProfile = true;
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
        if (!l.profileNote.empty()) {
            note << QString::fromStdString("No profile intervals: " + l.profileNote);
        } else if (anyProfile) {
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
    return Fit().estimated ? static_cast<int>(entries_.size() + Fit().criteria.size()) : 0;
}

QStringList EstimatesModel::Headings() const
{
    QStringList headings { "Estimate",        "Std. error",         "Wald 95%\nlower",
                           "Wald 95%\nupper", "Profile 95%\nlower", "Profile 95%\nupper" };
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
    return r < entries_.size() ? entries_[r]->get(Fit()) : Fit().criteria[r - entries_.size()];
}

std::optional<double> EstimatesModel::AtMaximum(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    const LikelihoodDetail& l = Fit().likelihood;
    if (r < entries_.size())
        return entries_[r]->atMaximum(l);
    const std::size_t j = r - entries_.size();
    return j < l.criteria.size() ? std::optional<double>(l.criteria[j]) : std::nullopt;
}

QString EstimatesModel::RowName(int row) const
{
    const auto r = static_cast<std::size_t>(row);
    if (r < entries_.size())
        return FromView(entries_[r]->label);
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
        return atMaximum_ ? DetailsNumberText(AtMaximum(row)) : QString();
    default:
        return {};
    }
}

QString EstimatesModel::Tip(int row, int column) const
{
    const EstimateDetail& e = Estimate(row);
    if ((column != 4 && column != 5) || !e.profile)
        return {};
    switch ((column == 4 ? e.profile->lower : e.profile->upper).kind) {
    case ProfileEnd::Kind::Unbounded:
        return "The likelihood never falls far enough on this side: the interval reaches the "
               "limit of the parameter.";
    case ProfileEnd::Kind::Undetermined:
        return "The profile could not be followed to its endpoint.";
    case ProfileEnd::Kind::Found:
        break;
    }
    return {};
}

// --- StatisticsModel ---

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
                    keyed.row.p = PText(value);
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

// --- CellsModel ---

void CellsModel::Prepare(const FitDetails& details)
{
    headings_.clear();
    for (const CellKind& kind : details.kind->cellKinds) {
        const QString label = FromView(kind.label);
        headings_ << label + "\nO" << label + "\nE" << label + "\nresidual";
    }
    // "Category 3", "Condition 2".
    unit_ = FromView(details.kind->unitNoun);
    if (!unit_.isEmpty())
        unit_[0] = unit_[0].toUpper();
    unit_ += " %1";
}

QString CellsModel::Note() const
{
    return "O observed, E expected, residual (O - E) / sqrt(E); * expected fewer than 5.";
}

QString CellsModel::RowName(int row) const
{
    return unit_.arg(Fit().cells[std::size_t(row)].number);
}

const CellDetail* CellsModel::Cell(int row, int column) const
{
    const CellRowDetail& r = Fit().cells[std::size_t(row)];
    const auto k = static_cast<std::size_t>(column / 3);
    return k < r.cells.size() && k < Fit().kind->cellKinds.size() ? &r.cells[k] : nullptr;
}

QString CellsModel::Text(int row, int column) const
{
    const CellDetail* cell = Cell(row, column);
    if (!cell)
        return {};
    switch (column % 3) {
    case 0:
        return DetailsNumberText(cell->observed, 0);
    case 1:
        return DetailsNumberText(cell->expected, 2) + (cell->sparse ? " *" : "  ");
    default:
        return DetailsNumberText(cell->residual, 3);
    }
}

QString CellsModel::Tip(int row, int column) const
{
    const CellDetail* cell = Cell(row, column);
    if (cell && column % 3 == 1 && cell->sparse)
        return "Expected fewer than 5: the chi-square approximation is doubtful here.";
    return {};
}

// --- DetailsTable ---

DetailsTable::DetailsTable(DetailsModel* model, QWidget* parent)
    : QTableView(parent)
    , model_(model)
{
    model_->setParent(this);
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("&Copy", this);
    copy->setObjectName("CopyTable");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DetailsTable::CopySelection);
    addAction(copy);
    // Every row one line high: measuring each row's contents would cost a table of n rows
    // n re-measurements of all of them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

QString DetailsTable::Text(int row, int column) const
{
    return model_->index(row, column).data().toString();
}

QString DetailsTable::RowName(int row) const
{
    return model_->headerData(row, Qt::Vertical).toString();
}

void DetailsTable::SetDetails(std::shared_ptr<const FitDetails> details)
{
    model_->SetDetails(std::move(details));
    setToolTip(model_->Note());
    if (model_->columnCount() == 0)
        return;
    columnsFitted_ = false;
    if (isVisible())
        FitColumns();
}

void DetailsTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (!columnsFitted_)
        FitColumns();
}

void DetailsTable::FitColumns()
{
    columnsFitted_ = true;
    resizeColumnsToContents();
}

QString DetailsTable::SelectionText() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return {};
    int top = rowCount(), bottom = -1, left = columnCount(), right = -1;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    std::map<std::pair<int, int>, QString> texts;
    for (const QModelIndex& index : selected)
        texts[{ index.row(), index.column() }] = index.data().toString();

    // Whole rows carry their headings along: the column headings above them, and each row's
    // name in front.
    const bool wholeRows = left == 0 && right == columnCount() - 1;
    QStringList lines;
    auto header = [this](Qt::Orientation orientation, int section) {
        // Headings of two lines copy as one.
        return model_->headerData(section, orientation).toString().replace('\n', ' ');
    };
    if (wholeRows) {
        QStringList fields { QString() };
        for (int c = left; c <= right; ++c)
            fields << header(Qt::Horizontal, c);
        lines << fields.join('\t');
    }
    for (int r = top; r <= bottom; ++r) {
        QStringList fields;
        if (wholeRows)
            fields << header(Qt::Vertical, r);
        for (int c = left; c <= right; ++c) {
            const auto it = texts.find({ r, c });
            fields << (it == texts.end() ? QString() : it->second);
        }
        lines << fields.join('\t');
    }
    return lines.join('\n') + '\n';
}

void DetailsTable::CopySelection() const
{
    QApplication::clipboard()->setText(SelectionText());
}

void DetailsTable::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
