#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Sizes a top-level window to `wanted`, but never beyond the free area of its screen (the screen
// less its panels, with room for the window's frame), and moves it so that all of it lies in
// that area; `at`, when given, is where it would like to be. Text and buttons at the window's
// edge then stay on screen on a 1366 x 768 laptop as on a 1920 x 1080 desktop.
void PlaceWithinScreen(QWidget& window, QSize wanted, const QPoint* at = nullptr);
