#include "views/ScreenFit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// The frame a window manager draws around a window: its title bar and borders.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 40;

// The step between windows that cascade: about a title bar's height.
constexpr int CascadeStep = 32;

const QScreen* ScreenOf(const QWidget& window)
{
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// Where a window of that size lies when it wants to be at `want`: inside the free area with its
// frame. The frame's top-left corner is the window's position.
QPoint WithinArea(const QRect& free, QSize size, QPoint want)
{
    const int x = std::clamp(want.x(), free.left(),
                             std::max(free.left(), free.right() + 1 - size.width() - FrameWidth));
    const int y = std::clamp(want.y(), free.top(),
                             std::max(free.top(), free.bottom() + 1 - size.height() - FrameHeight));
    return { x, y };
}

QSize FittedSize(const QWidget& window, QSize wanted, const QRect& free)
{
    const QSize room = free.size() - QSize(FrameWidth, FrameHeight);
    return wanted.boundedTo(room).expandedTo(window.minimumSize().boundedTo(room));
}

// Whether another shown window of the program has its corner within a few pixels of `at`.
bool CornerTaken(const QWidget& window, QPoint at)
{
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget* other) {
        const Qt::WindowType type = other->windowType();
        return other != &window && (type == Qt::Window || type == Qt::Dialog) && other->isVisible()
               && !other->isMinimized() && (other->pos() - at).manhattanLength() < CascadeStep / 2;
    });
}

class CloseKeys : public QObject {
public:
    explicit CloseKeys(QWidget& window)
        : QObject(&window)
        , window_(window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers
            = key->modifiers()
              & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool closes = (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
                            || (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier);
        if (!closes)
            return false;
        // The override is taken so that no control keeps the key to itself; the press closes.
        event->accept();
        if (type == QEvent::KeyPress)
            window_.close();
        return true;
    }

private:
    QWidget& window_;
};

} // namespace

void PlaceWithinScreen(QWidget& window, QSize wanted, const QPoint* at)
{
    const QScreen* screen = ScreenOf(window);
    if (!screen) {
        window.resize(wanted);
        return;
    }
    const QRect free = screen->availableGeometry();
    const QSize size = FittedSize(window, wanted, free);
    window.resize(size);
    window.move(WithinArea(free, size, at ? *at : window.pos()));
}

QSize SizeWithinScreen(const QWidget& window, QSize wanted)
{
    const QScreen* screen = ScreenOf(window);
    return screen ? FittedSize(window, wanted, screen->availableGeometry()) : wanted;
}

void ShowSecondaryWindow(QWidget& window)
{
    if (!window.property("placedOnScreen").toBool()) {
        window.setProperty("placedOnScreen", true);
        AddCloseKeys(window);
        // The window's content decides its smallest size, so it is laid out before it is sized.
        window.ensurePolished();
        if (window.layout())
            window.layout()->activate();
        const QSize wanted = window.sizeHint();
        const QWidget* main = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        const QScreen* screen = main ? ScreenOf(*main) : ScreenOf(window);
        if (!screen) {
            window.resize(wanted);
        } else {
            const QRect free = screen->availableGeometry();
            const QSize size = FittedSize(window, wanted, free);
            const QPoint origin = main ? main->pos() : free.topLeft();
            QPoint at = WithinArea(free, size, origin + QPoint(CascadeStep, CascadeStep));
            for (int step = 2; step < 12 && CornerTaken(window, at); ++step)
                at = WithinArea(free, size, origin + step * QPoint(CascadeStep, CascadeStep));
            window.resize(size);
            window.move(at);
        }
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void AddCloseKeys(QWidget& window)
{
    qApp->installEventFilter(new CloseKeys(window));
}
