/*
 * Turns a fit's details into table text and shows it in a view whose selection can be copied.
 * DetailsTable::SetDetails hands the details to the model, which resets itself and lets its
 * subclass prepare; the view then pulls each cell through data() and headerData(), which pass the
 * request to the subclass's virtual methods. Copying reads the same model texts, so the clipboard
 * matches the screen. Column widths are fitted only while the table is visible, so new details
 * given to a hidden table wait for its next show event.
 */
#include "views/FitDetailsTables.h"

#include "views/FailureBox.h"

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
        // An unbounded end still carries its limit in end.value: minus infinity gives the signed
        // symbol, while a finite limit of 0 prints as "0.0000" with four decimals.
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
    // Prepare runs before Headings() is asked for, because a model may return headings it has
    // stored, as CellsModel does. Both stay inside the reset, so views never read half-updated
    // contents.
    if (details_)
        Prepare(*details_);
    columns_ = details_ ? static_cast<int>(Headings().size()) : 0;
    endResetModel();
}

int DetailsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent asks for the children of a cell, and a table has none. The null test also
    // keeps Rows() from being called without details, which CellsModel::Rows() would dereference.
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
    // value() gives an empty string for a section beyond the headings, where indexing would fail.
    if (role == Qt::DisplayRole)
        return Headings().value(section);
    if (role == Qt::ToolTipRole) {
        const QString tip = HeadingTip(section);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

// --- DetailsTable ---

DetailsTable::DetailsTable(DetailsModel* model, QWidget* parent)
    : QTableView(parent)
    , model_(model)
{
    // setModel() does not take ownership, so the parent is set here: the table deletes its model,
    // which must not be owned elsewhere.
    model_->setParent(this);
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    // The arrow keys move between cells; Tab goes on to the next control.
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("&Copy", this);
    copy->setObjectName("CopyTable");
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut acts only while this table has the focus, so other widgets in the window can
    // have their own Ctrl+C.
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
    // The model goes first, since its note may be built while it prepares the details, as in
    // EstimatesModel.
    model_->SetDetails(std::move(details));
    setToolTip(model_->Note().isEmpty() ? QString() : PlainToolTip(model_->Note()));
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

// Copies the smallest rectangle around the selection. With cells (1,0) and (2,2) selected in a
// wider table, the result is two lines of three fields, all empty but the first of one and the
// last of the other.
QString DetailsTable::SelectionText() const
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return {};
    // The bounds start outside the table on the opposite sides, so the first selected index
    // replaces all four.
    int top = rowCount(), bottom = -1, left = columnCount(), right = -1;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    // Keyed by row and column because selectedIndexes() promises no order.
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
        // The empty first field stands above the row names, keeping each heading over its own
        // column.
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
    // Handled before the base class, whose own copy takes just the current cell.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
