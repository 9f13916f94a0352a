#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Sizes a top-level window to `wanted`, but never beyond the free area of its screen (the screen
// less its panels, with room for the window's frame), and moves it so that all of it lies in
// that area; `at`, when given, is where it would like to be. Text and buttons at the window's
// edge then stay on screen on a 1366 x 768 laptop as on a 1920 x 1080 desktop.
void PlaceWithinScreen(QWidget& window, QSize wanted, const QPoint* at = nullptr);

// `wanted`, made no larger than the free area of the window's screen with room for its frame
// (nor smaller than the window's minimum size, where that fits).
QSize SizeWithinScreen(const QWidget& window, QSize wanted);

// Shows one of the windows a main window opens beside itself (Fit Details, Compare,
// Metacognition, Help), raised and active. The first time it is sized and placed within the
// screen's free area, a step down and to the right of its main window and of every other window
// of the program already there, so that windows opened one after another cascade instead of
// hiding each other. Escape and Ctrl+W close it (AddCloseKeys).
// The size it would like is its sizeHint().
void ShowSecondaryWindow(QWidget& window);

// Escape and Ctrl+W close the window, whichever of its controls has the focus (a text view that
// would take Escape for itself included); an open pop-up (a list, a menu) takes Escape first.
void AddCloseKeys(QWidget& window);
