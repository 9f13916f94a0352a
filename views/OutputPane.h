#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

// The output pane: an editable, word-wrapped text pane whose text is the output log. Report
// lines are appended after everything it holds, text the user typed included.
//
// Appended lines are gathered and inserted in one edit when Flush() is called (the window does
// so when a command ends and before any message box), so a report of hundreds of thousands of
// lines costs one layout, not one per line.
class OutputPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit OutputPane(QWidget* parent = nullptr);

    void AppendLine(const QString& text);
    void Flush();

    // The lines as the pane displays them: a stored line that the pane wraps gives several.
    QStringList DisplayedLines();

private:
    QString pending_;
    bool havePending_ = false;
};
