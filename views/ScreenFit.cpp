#include "views/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The frame a window manager draws around a window: its title bar and borders.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 40;

} // namespace

void PlaceWithinScreen(QWidget& window, QSize wanted, const QPoint* at)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(wanted);
        return;
    }
    const QRect free = screen->availableGeometry();
    const QSize room = free.size() - QSize(FrameWidth, FrameHeight);
    const QSize size = wanted.boundedTo(room).expandedTo(window.minimumSize().boundedTo(room));
    window.resize(size);
    const QPoint want = at ? *at : window.pos();
    const int x = std::clamp(want.x(), free.left(),
                             std::max(free.left(), free.right() + 1 - size.width() - FrameWidth));
    const int y = std::clamp(want.y(), free.top(),
                             std::max(free.top(), free.bottom() + 1 - size.height() - FrameHeight));
    window.move(x, y);
}
