/*
 * Turns rectangles in design pixels into widget geometry in three steps: Place and PlaceGrid
 * record them, ComputeScale derives one factor per axis, and Apply positions everything.
 * ComputeScale sees only the widgets placed before it, and until it runs both factors are 1. Apply
 * starts from the design rectangles each time, so it can be repeated on every resize without
 * rounding errors adding up. The widgets are held by plain pointers and must outlive their use
 * here.
 */
#include "views/FormLayout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// The client area the window was designed for, in pixels of its dialog font (a font 13 pixels
// high). With a larger font every position and size grows by the same factors.
constexpr int DesignClientWidth = 557;
constexpr int DesignClientHeight = 448;
constexpr int DesignFontHeight = 13;
constexpr int DesignOutputHeight = 232;
constexpr int DesignColumnWidth = 64;
constexpr int DesignRowHeight = 24;
constexpr int DesignMinimumOutputHeight = 96;
constexpr int DesignRightMargin = 12;
// The share of extra height a grid that grows by rows takes; the output pane takes the rest.
constexpr double GridShareOfHeight = 0.5;
// The widest line number a grid shows (MaxShownTableSize has seven digits).
constexpr const char* WidestLineNumber = "0000000";

// Rounds to the nearest pixel, halves away from zero: 12.5 becomes 13, where a bare cast would
// give 12.
int Rounded(double pixels)
{
    return static_cast<int>(std::lround(pixels));
}

} // namespace

void FormLayout::Place(QWidget* widget, const QRect& design, Stretch stretch)
{
    placed_.push_back({ widget, design, stretch });
}

void FormLayout::PlaceGrid(QTableView* grid, const QRect& design, bool growsByColumns)
{
    grid_ = grid;
    gridDesign_ = design;
    growsByColumns_ = growsByColumns;
}

// The width factor is the largest that a caption needs: a button's text with its 12 pixels of
// frame, a label's text, a check box's size hint (box and text).
void FormLayout::ComputeScale(const QFont& font)
{
    const QFontMetrics metrics(font);
    // A font lower than the design font does not shrink the layout; one 26 pixels high doubles it.
    scaleY_ = std::max(1.0, static_cast<double>(metrics.height()) / DesignFontHeight);
    double scaleX = 1;
    for (const auto& [widget, rect, stretch] : placed_) {
        int needed = 0;
        if (auto* button = qobject_cast<QPushButton*>(widget))
            needed = metrics.horizontalAdvance(button->text()) + 12;
        else if (auto* label = qobject_cast<QLabel*>(widget))
            needed = metrics.horizontalAdvance(label->text());
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            needed = check->sizeHint().width();
        // One tight caption widens the whole window: a text of 78 pixels needs 90 with its frame,
        // and in a button designed 75 wide it raises the factor to 1.2. Other kinds of widget
        // leave needed at 0 and have no say; the width test avoids a division by zero.
        if (needed > 0 && rect.width() > 0)
            scaleX = std::max(scaleX, static_cast<double>(needed) / rect.width());
    }
    scaleX_ = scaleX;
}

// The width is measured on a fixed widest number rather than the current rows, so the layout does
// not shift as the table grows. A hidden header takes no room.
QSize FormLayout::HeaderExtent() const
{
    if (!grid_)
        return {};
    const QHeaderView* columns = grid_->horizontalHeader();
    const QHeaderView* rows = grid_->verticalHeader();
    const int width = rows->isHidden()
                          ? 0
                          : rows->fontMetrics().horizontalAdvance(WidestLineNumber)
                                + 2 * rows->style()->pixelMetric(QStyle::PM_HeaderMargin) + 4;
    const int height = columns->isHidden() ? 0 : columns->sizeHint().height();
    return QSize(width, height);
}

QSize FormLayout::ClientSize() const
{
    const QSize header = HeaderExtent();
    return QSize(Rounded(DesignClientWidth * scaleX_),
                 Rounded(DesignClientHeight * scaleY_) + header.height());
}

QSize FormLayout::MinimumClientSize() const
{
    // At scale 1 the output pane can give up 232 - 96 = 136 pixels, which leaves a client height
    // of 312 plus the header.
    const int shrink = Rounded((DesignOutputHeight - DesignMinimumOutputHeight) * scaleY_);
    return ClientSize() - QSize(0, shrink);
}

QRect FormLayout::Scaled(const QRect& design) const
{
    return QRect(Rounded(design.x() * scaleX_), Rounded(design.y() * scaleY_),
                 Rounded(design.width() * scaleX_), Rounded(design.height() * scaleY_));
}

void FormLayout::Apply(const QWidget& client, QWidget& output) const
{
    const QSize natural = ClientSize();
    const int extraWidth = std::max(0, client.width() - natural.width());
    const int extraHeight = client.height() - natural.height();
    // With a natural height of 468 and a client of 568 pixels, a grid that grows by rows gets 50
    // of the extra 100. A smaller client gives it nothing and takes nothing away.
    const int gridExtraHeight
        = growsByColumns_ ? 0 : Rounded(std::max(0, extraHeight) * GridShareOfHeight);
    const QSize header = HeaderExtent();
    const QRect grid = grid_ ? Scaled(gridDesign_) : QRect();

    for (const auto& [widget, rect, stretch] : placed_) {
        QRect geometry = Scaled(rect);
        if (grid_) {
            // Positions are compared with the grid before it is enlarged, as both are still in
            // scaled design coordinates. Widgets that match none of the three cases stay where
            // they are.
            if (geometry.top() >= grid.bottom()) {
                geometry.translate(0, header.height() + gridExtraHeight);
            } else if (geometry.right() < grid.left() && geometry.top() >= grid.top()) {
                geometry.translate(0, header.height()); // a row's name beside the grid
            } else if (geometry.bottom() < grid.top() && geometry.left() >= grid.left()) {
                geometry.translate(header.width(), 0); // a column's name above the grid
            }
        }
        if (stretch == Stretch::Width)
            geometry.setWidth(geometry.width() + extraWidth);
        else if (stretch == Stretch::Right)
            geometry.translate(extraWidth, 0);
        // A label's size hint can exceed its scaled rectangle, so it grows to fit its text.
        if (qobject_cast<QLabel*>(widget))
            geometry.setSize(geometry.size().expandedTo(widget->sizeHint()));
        widget->setGeometry(geometry);
    }
    if (grid_) {
        QRect geometry = grid;
        geometry.setWidth(grid.width() + header.width());
        geometry.setHeight(grid.height() + header.height() + gridExtraHeight);
        // QRect's right edge is inclusive, hence the -1: a client 557 wide at scale 1 gives 544,
        // leaving 12 pixels free. The max keeps the grid from becoming narrower than its design.
        if (growsByColumns_)
            geometry.setRight(std::max(geometry.right(),
                                       client.width() - Rounded(DesignRightMargin * scaleX_) - 1));
        grid_->setGeometry(geometry);
        grid_->horizontalHeader()->setDefaultSectionSize(Rounded(DesignColumnWidth * scaleX_));
        grid_->verticalHeader()->setDefaultSectionSize(Rounded(DesignRowHeight * scaleY_));
        if (!grid_->verticalHeader()->isHidden())
            grid_->verticalHeader()->setFixedWidth(header.width());
    }
    // Continuing the example with a header of 20: the pane starts at 216 + 20 + 50 = 286 and is
    // 282 high, its designed 232 plus the other 50. In a client that ends above this point its
    // height is 0, not negative.
    const int outputTop = Rounded((DesignClientHeight - DesignOutputHeight) * scaleY_)
                          + header.height() + gridExtraHeight;
    output.setGeometry(0, outputTop, client.width(), std::max(0, client.height() - outputTop));
}
