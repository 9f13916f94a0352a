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
class FormLayout {
public:
    // Remembers where the widget goes in design pixels; nothing moves before Apply.
    void Place(QWidget* widget, const QRect& design);
    // The scale factors for the font, from the captions of the widgets placed so far.
    void ComputeScale(const QFont& font);
    // The client area the window was designed for, scaled.
    QSize ClientSize() const;
    // Sets every placed widget's geometry, the grid's cell size and the output pane's place at
    // the bottom of the client area.
    void Apply(const QWidget& client, QTableView& grid, QWidget& output) const;

private:
    QRect Scaled(const QRect& design) const;

    std::vector<std::pair<QWidget*, QRect>> placed_;
    double scaleX_ = 1, scaleY_ = 1;
};
