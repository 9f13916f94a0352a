#pragma once

#include "fit/FitDetails.h"
#include "fit/ReportedQuantities.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>
#include <optional>

class QLabel;

// The tables of the Fit Details window: the estimates with their intervals, the statistics and
// the cells. Each is a model over a fit's details that forms a cell's text only when the view
// asks for it, so handing a fit of 100,000 conditions to the window costs nothing until its
// tables are looked at, and the rows all have one height, so nothing is measured per row.

// A read-only model over one fit's details: row names in the vertical header, two-line
// headings in the horizontal one, texts aligned as the report aligns its numbers.
class DetailsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DetailsModel(QObject* parent = nullptr);

    // Shows another fit's details, or none.
    void SetDetails(std::shared_ptr<const FitDetails> details);
    const FitDetails* Details() const { return details_.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The table's explanation (its tooltip and, for the estimates, the note under it).
    virtual QString Note() const { return {}; }

protected:
    // Called with the new details (never null) before the views hear of them.
    virtual void Prepare(const FitDetails& details) = 0;
    virtual int Rows() const = 0;
    virtual QStringList Headings() const = 0;
    virtual QString HeadingTip(int /*column*/) const { return {}; }
    virtual QString RowName(int row) const = 0;
    virtual QString Text(int row, int column) const = 0;
    virtual QString Tip(int /*row*/, int /*column*/) const { return {}; }
    virtual Qt::Alignment Alignment(int /*column*/) const
    {
        return Qt::AlignRight | Qt::AlignVCenter;
    }

    const FitDetails& Fit() const { return *details_; }

private:
    std::shared_ptr<const FitDetails> details_;
    int columns_ = 0;
};

// One row per estimate (mu, sigma, d(e), d(a) or d', A(z), the line's intercept and slope, each
// criterion) with standard error, Wald and profile intervals, and a last column of the
// estimates at the maximum when the report's iteration stopped short of it. The note says how
// the intervals are formed, or why there are none.
class EstimatesModel : public DetailsModel {
    Q_OBJECT
public:
    using DetailsModel::DetailsModel;
    QString Note() const override { return note_; }

protected:
    void Prepare(const FitDetails& details) override;
    int Rows() const override;
    QStringList Headings() const override;
    QString HeadingTip(int column) const override;
    QString RowName(int row) const override;
    QString Text(int row, int column) const override;
    QString Tip(int row, int column) const override;

private:
    const EstimateDetail& Estimate(int row) const;
    std::optional<double> AtMaximum(int row) const;

    std::vector<const EstimateEntry*> entries_; // the model's own estimates
    bool atMaximum_ = false;
    QString note_;
};

// The statistics of the list of reported quantities: the goodness of fit with df and p, the
// test of equal variance, and the log-likelihood with free parameters, trials, AIC and BIC.
class StatisticsModel : public DetailsModel {
    Q_OBJECT
public:
    using DetailsModel::DetailsModel;

protected:
    void Prepare(const FitDetails& details) override;
    int Rows() const override { return static_cast<int>(rows_.size()); }
    QStringList Headings() const override;
    QString RowName(int row) const override { return rows_[std::size_t(row)].name; }
    QString Text(int row, int column) const override;
    Qt::Alignment Alignment(int column) const override;

private:
    struct Row {
        QString name, value, df, p, note;
    };
    std::vector<Row> rows_;
};

// Observed, expected and residual of every cell, one row per kept category or condition.
class CellsModel : public DetailsModel {
    Q_OBJECT
public:
    using DetailsModel::DetailsModel;
    QString Note() const override;

protected:
    void Prepare(const FitDetails& details) override;
    int Rows() const override { return static_cast<int>(Fit().cells.size()); }
    QStringList Headings() const override { return headings_; }
    QString RowName(int row) const override;
    QString Text(int row, int column) const override;
    QString Tip(int row, int column) const override;

private:
    const CellDetail* Cell(int row, int column) const;

    QStringList headings_;
    QString unit_; // "Category %1"
};

// A read-only table whose selection copies to the clipboard as tab-separated text (Ctrl+C, or
// Copy in its context menu), with the headings when whole rows are selected. Its rows have one
// fixed height; its columns are fitted to their contents when it is first shown after
// ContentsChanged, from the rows Qt samples, not from every row.
class ReadOnlyTable : public QTableView {
    Q_OBJECT
public:
    explicit ReadOnlyTable(QAbstractItemModel* model, QWidget* parent = nullptr);

    int rowCount() const { return model()->rowCount(); }
    int columnCount() const { return model()->columnCount(); }
    // A cell's text and a row's name, as shown.
    QString Text(int row, int column) const;
    QString RowName(int row) const;

    // The selected cells, rows by newline and columns by tab; empty cells stay as empty fields
    // so the columns line up when pasted into a spreadsheet.
    QString SelectionText() const;
    void CopySelection() const;
    // The model holds new contents: the columns are fitted to them now or when next shown.
    void ContentsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FitColumns();

    bool columnsFitted_ = true;
};

// A table over one of the models above.
class DetailsTable : public ReadOnlyTable {
    Q_OBJECT
public:
    explicit DetailsTable(DetailsModel* model, QWidget* parent = nullptr);

    DetailsModel* Model() const { return model_; }

    // Shows another fit's details.
    void SetDetails(std::shared_ptr<const FitDetails> details);

private:
    DetailsModel* model_;
};

// Numbers as the report writes them, with the locale's decimal separator but no group separator:
// a log-likelihood of -2292.598 or 1399 trials pasted into a spreadsheet stay one number.
// Nothing gives an empty text.
QString DetailsNumberText(double value, int decimals = 4);
QString DetailsNumberText(const std::optional<double>& value, int decimals = 4);
// A p-value as journals print it: three decimals, and "< 0.001" below that; nothing gives an
// empty text.
QString PValueText(const std::optional<double>& p);

// The text of one end of a profile-likelihood interval, for the estimates table: the endpoint
// with `decimals` decimals, "−∞" / "+∞" where the likelihood never falls far enough on that
// side all the way to infinity, the limit itself where it is finite (sigma 0, A(z) 0 or 1), and
// "?" where the profile could not be followed to its end.
QString ProfileEndText(const ProfileEnd& end, int decimals = 4);
