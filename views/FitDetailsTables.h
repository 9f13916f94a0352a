#pragma once

#include "fit/FitDetails.h"

#include <QTableWidget>

#include <optional>

class QLabel;

// The tables of the Fit Details window: the estimates with their intervals, the statistics and
// the cells, each filled from a fit's details in one go.

// A table whose selection copies to the clipboard as tab-separated text (Ctrl+C, or Copy in its
// context menu), with the column headings when whole rows are selected.
class DetailsTable : public QTableWidget {
    Q_OBJECT
public:
    explicit DetailsTable(QWidget* parent = nullptr);

    // The selected cells, rows by newline and columns by tab; empty cells stay as empty fields
    // so the columns line up when pasted into a spreadsheet.
    QString SelectionText() const;
    void CopySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Numbers as the report writes them, with the locale's decimal separator but no group separator:
// a log-likelihood of -2292.598 or 1399 trials pasted into a spreadsheet stay one number.
// Nothing gives an empty text.
QString DetailsNumberText(double value, int decimals = 4);
QString DetailsNumberText(const std::optional<double>& value, int decimals = 4);

// The text of one end of a profile-likelihood interval, for the estimates table: the endpoint
// with `decimals` decimals, "−∞" / "+∞" where the likelihood never falls far enough on that
// side all the way to infinity, the limit itself where it is finite (sigma 0, A(z) 0 or 1), and
// "?" where the profile could not be followed to its end.
QString ProfileEndText(const ProfileEnd& end, int decimals = 4);

// One row per estimate (mu, sigma, d(e), d(a) or d', A(z), the line's intercept and slope, each
// criterion) with standard error, Wald and profile intervals, and a last column of the
// estimates at the maximum when the report's iteration stopped short of it. `noteLabel` (under the
// table) says how the intervals are formed, or why there are none, and is hidden when empty.
void FillEstimatesTable(DetailsTable& table, QLabel& noteLabel, const FitDetails& details);

// The goodness-of-fit statistics with df and p, the test of equal variance, and the
// log-likelihood with free parameters, trials, AIC and BIC.
void FillStatisticsTable(DetailsTable& table, const FitDetails& details);

// Observed, expected and residual of every cell, one row per kept category or condition.
void FillCellsTable(DetailsTable& table, const FitDetails& details);
