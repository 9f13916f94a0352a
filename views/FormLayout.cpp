#include "views/FormLayout.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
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

int Rounded(double pixels)
{
    return static_cast<int>(std::lround(pixels));
}

} // namespace

void FormLayout::Place(QWidget* widget, const QRect& design)
{
    placed_.emplace_back(widget, design);
}

// The width factor is the largest that a caption needs: a button's text with its 12 pixels of
// frame, a label's text, a check box's size hint (box and text).
void FormLayout::ComputeScale(const QFont& font)
{
    const QFontMetrics metrics(font);
    scaleY_ = std::max(1.0, static_cast<double>(metrics.height()) / DesignFontHeight);
    double scaleX = 1;
    for (const auto& [widget, rect] : placed_) {
        int needed = 0;
        if (auto* button = qobject_cast<QPushButton*>(widget))
            needed = metrics.horizontalAdvance(button->text()) + 12;
        else if (auto* label = qobject_cast<QLabel*>(widget))
            needed = metrics.horizontalAdvance(label->text());
        else if (auto* check = qobject_cast<QCheckBox*>(widget))
            needed = check->sizeHint().width();
        if (needed > 0 && rect.width() > 0)
            scaleX = std::max(scaleX, static_cast<double>(needed) / rect.width());
    }
    scaleX_ = scaleX;
}

QSize FormLayout::ClientSize() const
{
    return QSize(Rounded(DesignClientWidth * scaleX_), Rounded(DesignClientHeight * scaleY_));
}

QRect FormLayout::Scaled(const QRect& design) const
{
    return QRect(Rounded(design.x() * scaleX_), Rounded(design.y() * scaleY_),
                 Rounded(design.width() * scaleX_), Rounded(design.height() * scaleY_));
}

void FormLayout::Apply(const QWidget& client, QTableView& grid, QWidget& output) const
{
    for (const auto& [widget, rect] : placed_) {
        QRect geometry = Scaled(rect);
        if (qobject_cast<QLabel*>(widget))
            geometry.setSize(geometry.size().expandedTo(widget->sizeHint()));
        widget->setGeometry(geometry);
    }
    grid.horizontalHeader()->setDefaultSectionSize(Rounded(DesignColumnWidth * scaleX_));
    grid.verticalHeader()->setDefaultSectionSize(Rounded(DesignRowHeight * scaleY_));
    const int outputHeight = Rounded(DesignOutputHeight * scaleY_);
    output.setGeometry(0, client.height() - outputHeight, client.width(), outputHeight);
}
