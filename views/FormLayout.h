#pragma once

#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

class QFont;
class QTableView;
class QWidget;

// The designed geometry of a main window, scaled to the platform's dialog font. Each control is
// placed at its design rectangle, in pixels of the font the window was designed for (13 pixels
// high); a larger font makes every position and size grow by the same two factors, wide enough
// that every caption fits. The output pane takes the full width below the controls.
//
// A window larger than designed keeps the arrangement: the grid takes the extra room in the
// direction it grows (wider for categories, taller for conditions, sharing the height with the
// output pane), a widget placed with Stretch::Width widens to the right edge, one placed with
// Stretch::Right keeps its distance from the right edge (Exit), and the output pane
// takes the rest of the height. The grid's header (its line numbers) gets room of its own: the
// controls beside and below the grid move aside by its size. A window smaller than designed
// shrinks only the output pane, down to MinimumClientSize.
class FormLayout {
public:
    enum class Stretch { None, Width, Right };

    // Remembers where the widget goes in design pixels; nothing moves before Apply.
    void Place(QWidget* widget, const QRect& design, Stretch stretch = Stretch::None);
    // The grid's design rectangle and whether it grows by columns (rating) or rows (conditions).
    void PlaceGrid(QTableView* grid, const QRect& design, bool growsByColumns);
    // The scale factors for the font, from the captions of the widgets placed so far.
    void ComputeScale(const QFont& font);
    // The client area the window was designed for, scaled, with room for the grid's header.
    QSize ClientSize() const;
    // The smallest client area at which nothing overlaps: the output pane keeps a few lines.
    QSize MinimumClientSize() const;
    // Sets every placed widget's geometry, the grid's cell size and the output pane's place at
    // the bottom of the client area.
    void Apply(const QWidget& client, QWidget& output) const;

private:
    struct Placed {
        QWidget* widget;
        QRect design;
        Stretch stretch;
    };
    QRect Scaled(const QRect& design) const;
    QSize HeaderExtent() const; // width of the row numbers, height of the column numbers

    std::vector<Placed> placed_;
    QTableView* grid_ = nullptr;
    QRect gridDesign_;
    bool growsByColumns_ = true;
    double scaleX_ = 1, scaleY_ = 1;
};
