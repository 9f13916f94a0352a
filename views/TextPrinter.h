#pragma once

#include <QFont>
#include <QStringList>

#include <functional>

class QPrinter;

// Prints lines the way a line printer's text device lays them out: from the top-left corner of
// the printable area, no margins added; each line moves down by its text height plus 2 device
// units (an empty line by the font's height); a new page starts once the position passes the
// page height less twice that line's height (for an empty line, the page height). Text wider
// than the page is cut after the last character that fits and goes on in the next line; a tab
// advances to the next multiple of 8 average character widths, a form feed starts a new page.
// Returns false when the printer could not be opened. When stop() turns true between two lines
// the print job is aborted (and none is begun when it is true from the start).
bool PrintTextLines(QPrinter& printer, const QFont& font, const QStringList& lines,
                    const std::function<bool()>& stop = {});
