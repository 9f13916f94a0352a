/*
 * Lays out plain text on a printer, tracking the current line's top in y_ and the horizontal
 * position within one line. PrintTextLines opens a TextDevice, feeds it the lines in order and
 * ends the painter. WriteLine splits a line into runs, and NewLine and NewPage move y_ between
 * them.
 */
#include "views/TextPrinter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace {

class TextDevice {
public:
    TextDevice(QPrinter& printer, const QFont& font)
        : printer_(printer)
    {
        ok_ = painter_.begin(&printer_);
        if (!ok_)
            return;
        painter_.setFont(font);
        // Taken from the painter after the font is set, so the measurements are in the printer's
        // units.
        const QFontMetrics metrics = painter_.fontMetrics();
        ascent_ = metrics.ascent();
        textHeight_ = metrics.height();
        tabWidth_ = 8 * metrics.averageCharWidth();
        width_ = painter_.device()->width();
        height_ = painter_.device()->height();
    }

    bool Ok() const { return ok_; }
    void End() { painter_.end(); }

    void WriteLine(const QString& line)
    {
        if (line.isEmpty()) {
            NewLine(textHeight_, true);
            return;
        }
        // Characters are gathered into runs and each run is drawn in one call.
        int x = 0;
        int runStart = 0;
        QString run;
        auto drawRun = [&] {
            // y_ is the top of the line, while drawText expects the baseline, hence the ascent.
            if (!run.isEmpty())
                painter_.drawText(runStart, y_ + ascent_, run);
            run.clear();
        };
        for (const QChar c : line) {
            if (c == QChar('\f')) {
                // Pending text must be drawn before the page changes, or it would land on the new
                // one.
                drawRun();
                NewPage();
                x = runStart = 0;
                continue;
            }
            if (c == QChar('\t')) {
                drawRun();
                // With tabWidth_ 80, x = 85 moves to 160, and x = 80 also moves to 160.
                x = runStart = (x / tabWidth_ + 1) * tabWidth_;
                continue;
            }
            const int advance = painter_.fontMetrics().horizontalAdvance(c);
            // At x = 0 a character is placed even if wider than the page, which avoids a needless
            // line break.
            if (x > 0 && x + advance > width_) {
                drawRun();
                NewLine(textHeight_ + 2, false);
                x = runStart = 0;
            }
            run += c;
            x += advance;
        }
        drawRun();
        NewLine(textHeight_ + 2, false);
    }

private:
    void NewLine(int height, bool empty)
    {
        y_ += height;
        // With height_ 3000 and height 50, text breaks the page once y_ exceeds 2900.
        if (y_ > (empty ? height_ : height_ - 2 * height))
            NewPage();
    }

    void NewPage()
    {
        printer_.newPage();
        y_ = 0;
    }

    QPrinter& printer_;
    QPainter painter_;
    bool ok_ = false;
    int ascent_ = 0, textHeight_ = 0, tabWidth_ = 1, width_ = 0, height_ = 0;
    int y_ = 0;
};

} // namespace

bool PrintTextLines(QPrinter& printer, const QFont& font, const QStringList& lines,
                    const std::function<bool()>& stop)
{
    if (stop && stop())
        return true; // stopped before the printer was opened: no job at all
    TextDevice device(printer, font);
    if (!device.Ok())
        return false;
    for (const QString& line : lines) {
        if (stop && stop()) {
            printer.abort();
            break;
        }
        device.WriteLine(line);
    }
    device.End();
    return true;
}
