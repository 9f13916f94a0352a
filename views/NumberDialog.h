#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks for a whole number from `least` to `most`, starting at `value`, as a careful program
// asks: a number typed beyond the range stays as typed, the dialog says what the range is and
// OK waits for a number within it. (QInputDialog's spin box drops a digit typed beyond the
// range without a word: a typed 1000000 became 100000 tables.) Group separators of the locale
// may be typed. Nothing when cancelled.
std::optional<int> AskWholeNumber(QWidget* parent, const QString& caption, const QString& label,
                                  int value, int least, int most);
