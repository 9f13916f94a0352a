#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <functional>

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

    // The pane's text as it stands, and how the pane breaks it into lines: taken on the GUI
    // thread, it can be broken on any other (the breaking of a long report takes seconds).
    struct Text {
        QString raw; // the stored lines, each after a paragraph separator but the first
        QFont font;
        QTextOption option;
        qreal lineWidth = 0;

        // The lines as the pane displays them: a stored line that the pane wraps gives several.
        // When stop() turns true the lines so far are returned.
        QStringList DisplayedLines(const std::function<bool()>& stop = {}) const;
    };
    Text CurrentText();

    QStringList DisplayedLines() { return CurrentText().DisplayedLines(); }

private:
    QString pending_;
    bool havePending_ = false;
};
