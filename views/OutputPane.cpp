#include "views/OutputPane.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

OutputPane::OutputPane(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus); // skipped by Tab, focused by a click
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

QStringList OutputPane::DisplayedLines()
{
    Flush();
    QStringList lines;
    if (document()->isEmpty())
        return lines;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out at the pane's width
        const QTextLayout* lines_ = block.layout();
        const QString text = block.text();
        if (!lines_ || lines_->lineCount() == 0) {
            lines << text;
            continue;
        }
        for (int i = 0; i < lines_->lineCount(); ++i) {
            const QTextLine line = lines_->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}
