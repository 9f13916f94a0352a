#include "views/FitDetailsTables.h"

#include "fit/AnalysisKind.h"
#include "fit/ReportedQuantities.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

DetailsTable::DetailsTable(QWidget* parent)
    : QTableWidget(parent)
{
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
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
        return model()->headerData(section, orientation).toString().replace('\n', ' ');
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
    QTableWidget::keyPressEvent(event);
}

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

namespace {

// p-values as journals print them: three decimals, and "< 0.001" below that.
QString PText(const std::optional<double>& p)
{
    if (!p)
        return {};
    if (*p < 0.001)
        return "< " + DetailsNumberText(0.001, 3);
    return DetailsNumberText(*p, 3);
}

QTableWidgetItem* Item(const QString& text,
                       Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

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

void FillEstimatesTable(DetailsTable& table, QLabel& noteLabel, const FitDetails& details)
{
    const LikelihoodDetail& l = details.likelihood;
    // The report's iteration may stop a little short of the maximum; then the estimates at the
    // maximum go in a last column, so the columns before it stay where a spreadsheet expects them.
    const bool atMaximum = details.estimated && l.searched && l.Finite() && l.shortOfMaximum;
    struct Row {
        QString name;
        const EstimateDetail* detail;
        std::optional<double> atMaximum;
    };
    std::vector<Row> rows;
    if (details.estimated) {
        for (const EstimateEntry& entry : EstimateEntries()) {
            if (entry.Shown(details.unequal))
                rows.push_back({ QString::fromUtf8(entry.label.data(),
                                                   static_cast<qsizetype>(entry.label.size())),
                                 &entry.get(details), entry.atMaximum(l) });
        }
        for (std::size_t j = 0; j < details.criteria.size(); ++j)
            rows.push_back(
                { QString("Criterion %1").arg(j + 1), &details.criteria[j],
                  j < l.criteria.size() ? std::optional<double>(l.criteria[j]) : std::nullopt });
    }

    const QString profileMeaning = QString(
        "95% profile-likelihood interval: the values where 2 (L_max \u2212 L) \u2264 3.841, "
        "the other parameters maximised again.");
    table.clear();
    QStringList headings { "Estimate",        "Std. error",         "Wald 95%\nlower",
                           "Wald 95%\nupper", "Profile 95%\nlower", "Profile 95%\nupper" };
    if (atMaximum)
        headings << "At the\nmaximum";
    table.setColumnCount(static_cast<int>(headings.size()));
    table.setHorizontalHeaderLabels(headings);
    table.horizontalHeaderItem(2)->setToolTip("Estimate \u00b1 1.96 standard errors.");
    table.horizontalHeaderItem(3)->setToolTip("Estimate \u00b1 1.96 standard errors.");
    table.horizontalHeaderItem(4)->setToolTip(profileMeaning);
    table.horizontalHeaderItem(5)->setToolTip(profileMeaning);
    if (atMaximum)
        table.horizontalHeaderItem(6)->setToolTip(
            "Where the likelihood is highest; the report's iteration stopped a little before it.");

    table.setRowCount(static_cast<int>(rows.size()));
    QStringList names;
    bool anyProfile = false, anyUnbounded = false, anyUndetermined = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const EstimateDetail& e = *rows[r].detail;
        const int row = static_cast<int>(r);
        names << rows[r].name;
        table.setItem(row, 0, Item(DetailsNumberText(e.estimate)));
        table.setItem(row, 1, Item(DetailsNumberText(e.standardError)));
        table.setItem(row, 2, Item(DetailsNumberText(e.lower)));
        table.setItem(row, 3, Item(DetailsNumberText(e.upper)));
        // Criteria, intercept and slope have no profile: their cells are left without an item,
        // which keeps a table of many criteria as cheap to fill as before.
        if (e.profile) {
            anyProfile = true;
            const ProfileEnd* ends[] = { &e.profile->lower, &e.profile->upper };
            for (int side = 0; side < 2; ++side) {
                QTableWidgetItem* item = Item(ProfileEndText(*ends[side]));
                if (ends[side]->kind == ProfileEnd::Kind::Unbounded) {
                    anyUnbounded = true;
                    item->setToolTip(
                        "The likelihood never falls far enough on this side: the interval "
                        "reaches the limit of the parameter.");
                } else if (ends[side]->kind == ProfileEnd::Kind::Undetermined) {
                    anyUndetermined = true;
                    item->setToolTip("The profile could not be followed to its endpoint.");
                }
                table.setItem(row, 4 + side, item);
            }
        }
        if (atMaximum && rows[r].atMaximum)
            table.setItem(row, 6, Item(DetailsNumberText(*rows[r].atMaximum)));
    }
    table.setVerticalHeaderLabels(names);

    // The note under the table: how the intervals are formed, or why they are missing.
    QStringList note;
    if (details.estimated) {
        note << (details.covariance.empty()
                     ? QString::fromStdString("No standard errors: " + details.covarianceNote)
                     : QString("The Wald interval of A(z) is formed on the probit scale and mapped "
                               "back."));
        if (!l.profileNote.empty()) {
            note << QString::fromStdString("No profile intervals: " + l.profileNote);
        } else if (anyProfile) {
            QString profile = "Profile intervals: " + profileMeaning.section(": ", 1);
            if (anyUnbounded)
                profile += QString(
                    " \u2212\u221e, +\u221e (0 for sigma, 0 or 1 for A(z)): the likelihood never "
                    "falls that far.");
            if (anyUndetermined)
                profile += " ?: the profile could not be followed to its endpoint.";
            note << profile;
        }
    }
    noteLabel.setText(note.join('\n'));
    noteLabel.setVisible(!note.isEmpty());
    table.setToolTip(note.join('\n'));
    table.resizeColumnsToContents();
}

void FillStatisticsTable(DetailsTable& table, const FitDetails& details)
{
    table.clear();
    table.setColumnCount(4);
    table.setHorizontalHeaderLabels({ "Value", "df", "p", "Note" });
    const GoodnessOfFitDetail& fit = details.goodnessOfFit;
    const QString df = QString::number(fit.degreesOfFreedom);
    // A fit that did not converge describes no maximum, so the core gives its statistics no p.
    const QString noP = fit.degreesOfFreedom <= 0 ? QString("no degrees of freedom")
                        : !fit.pearsonP           ? QString("no p-value: the fit did not converge")
                                                  : QString();
    struct Row {
        QString name, value, df, p, note;
    };
    std::vector<Row> rows;
    if (details.estimated) {
        rows.push_back(
            { "Pearson", DetailsNumberText(fit.pearson, 3), df, PText(fit.pearsonP), noP });
        rows.push_back({ "Likelihood ratio", DetailsNumberText(fit.likelihoodRatio, 3), df,
                         PText(fit.likelihoodRatioP), noP });
    }
    if (details.equalVariance) {
        const EqualVarianceTest& t = *details.equalVariance;
        rows.push_back({ "Equal variance", DetailsNumberText(t.statistic, 3), "1", PText(t.pValue),
                         QString("likelihood ratio %1 (equal) - %2 (unequal)")
                             .arg(DetailsNumberText(t.equalLikelihoodRatio, 3),
                                  DetailsNumberText(t.unequalLikelihoodRatio, 3)) });
    } else {
        rows.push_back(
            { "Equal variance", {}, {}, {}, QString::fromStdString(details.equalVarianceNote) });
    }
    const LikelihoodDetail& l = details.likelihood;
    if (details.estimated && l.searched) {
        QString where;
        switch (l.maximum) {
        case MaximumOutcome::Finite:
            where = "at the maximum";
            break;
        case MaximumOutcome::AtInfinity:
            where = "supremum: there is no finite maximum";
            break;
        case MaximumOutcome::Undetermined:
            where = "at the report's estimates: the maximum could not be located";
            break;
        }
        rows.push_back({ "Log-likelihood", DetailsNumberText(l.logLikelihood, 3), {}, {}, where });
        if (l.shortOfMaximum && l.reportLogLikelihood)
            rows.push_back({ "Log-likelihood (report)",
                             DetailsNumberText(*l.reportLogLikelihood, 3),
                             {},
                             {},
                             "at the report's estimates, where its iteration stopped" });
        const int criteria = static_cast<int>(details.criteria.size());
        rows.push_back({ "Free parameters",
                         QString::number(l.parameters),
                         {},
                         {},
                         QString("k: %1 %2, %3")
                             .arg(criteria)
                             .arg(criteria == 1 ? "criterion" : "criteria",
                                  details.unequal ? "mu and sigma" : "d'") });
        rows.push_back({ "Trials", DetailsNumberText(l.trials, 0), {}, {}, "n" });
        rows.push_back({ "AIC", DetailsNumberText(l.aic, 3), {}, {}, QString("\u22122 L + 2 k") });
        rows.push_back(
            { "BIC", DetailsNumberText(l.bic, 3), {}, {}, QString("\u22122 L + k ln n") });
    }
    table.setRowCount(static_cast<int>(rows.size()));
    QStringList names;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r);
        names << rows[r].name;
        table.setItem(row, 0, Item(rows[r].value));
        table.setItem(row, 1, Item(rows[r].df));
        table.setItem(row, 2, Item(rows[r].p));
        table.setItem(row, 3, Item(rows[r].note, Qt::AlignLeft | Qt::AlignVCenter));
    }
    table.setVerticalHeaderLabels(names);
    table.resizeColumnsToContents();
    table.horizontalHeader()->setStretchLastSection(true);
}

void FillCellsTable(DetailsTable& table, const FitDetails& details)
{
    table.clear();
    const auto kinds = details.kind->cellKinds;
    QStringList headings;
    for (const CellKind& kind : kinds) {
        const QString label
            = QString::fromUtf8(kind.label.data(), static_cast<qsizetype>(kind.label.size()));
        headings << label + "\nO" << label + "\nE" << label + "\nresidual";
    }
    table.setColumnCount(static_cast<int>(headings.size()));
    table.setHorizontalHeaderLabels(headings);
    table.setRowCount(static_cast<int>(details.cells.size()));
    QStringList names;
    // "Category 3", "Condition 2".
    QString unit = QString::fromUtf8(details.kind->unitNoun.data(),
                                     static_cast<qsizetype>(details.kind->unitNoun.size()));
    unit[0] = unit[0].toUpper();
    unit += " %1";
    for (std::size_t r = 0; r < details.cells.size(); ++r) {
        const CellRowDetail& row = details.cells[r];
        names << unit.arg(row.number);
        for (std::size_t k = 0; k < row.cells.size() && k < kinds.size(); ++k) {
            const CellDetail& cell = row.cells[k];
            const int column = static_cast<int>(3 * k);
            const int at = static_cast<int>(r);
            table.setItem(at, column, Item(DetailsNumberText(cell.observed, 0)));
            auto* expected
                = Item(DetailsNumberText(cell.expected, 2) + (cell.sparse ? " *" : "  "));
            if (cell.sparse)
                expected->setToolTip(
                    "Expected fewer than 5: the chi-square approximation is doubtful here.");
            table.setItem(at, column + 1, expected);
            table.setItem(at, column + 2, Item(DetailsNumberText(cell.residual, 3)));
        }
    }
    table.setVerticalHeaderLabels(names);
    table.setToolTip(
        "O observed, E expected, residual (O - E) / sqrt(E); * expected fewer than 5.");
    table.resizeColumnsToContents();
}
