#include "views/OutputPane.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>

OutputPane::OutputPane(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The last stop of Tab in the window, so the report can be read and copied from the
    // keyboard; Tab moves on from it instead of typing a tab character.
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false); // a long report would otherwise fill the undo stack
}

void OutputPane::AppendLine(const QString& text)
{
    if (havePending_ || !document()->isEmpty())
        pending_ += QChar('\n');
    pending_ += text;
    havePending_ = true;
}

void OutputPane::Flush()
{
    if (!havePending_)
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pending_);
    pending_.clear();
    havePending_ = false;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

OutputPane::Text OutputPane::CurrentText()
{
    Flush();
    Text text;
    if (document()->isEmpty())
        return text;
    text.raw = document()->toRawText();
    text.font = document()->defaultFont();
    text.option = document()->defaultTextOption();
    // The pane lays each line out at its viewport's width less the document's margins.
    const int width = viewport()->width();
    text.lineWidth
        = (width <= 0 ? qreal(INT_MAX) : qreal(width)) - 2 * document()->documentMargin();
    return text;
}

// Each stored line is broken as the pane's layout breaks it, with the same font, options and
// width, so the lines are those on the screen.
QStringList OutputPane::Text::DisplayedLines(const std::function<bool()>& stop) const
{
    QStringList lines;
    // The raw text separates the stored lines by paragraph separators and keeps every other
    // character as the lines hold it.
    if (raw.isEmpty())
        return lines;
    for (const QString& stored : raw.split(QChar::ParagraphSeparator)) {
        if (stop && stop())
            break;
        if (stored.isEmpty()) {
            lines << stored;
            continue;
        }
        QTextLayout layout(stored, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            lines << stored.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}
