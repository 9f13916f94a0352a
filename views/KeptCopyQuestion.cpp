/*
 * Builds a modal question from the newest kept copy and the current size of the data file, runs
 * it, and turns the button pressed into a KeptCopyChoice. No file is opened or changed here: the
 * caller acts on the answer.
 */
#include "views/KeptCopyQuestion.h"

#include "views/FailureBox.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString Bytes(std::int64_t bytes)
{
    return bytes == 1 ? QString("1 byte") : QLocale().toString(qlonglong(bytes)) + " bytes";
}

} // namespace

KeptCopyChoice AskAboutKeptCopy(QWidget* parent, const QString& caption, const QString& file,
                                const std::vector<KeptCopy>& copies, std::int64_t fileBytes)
{
    // The list must hold at least one copy, since front() of an empty vector is undefined.
    const KeptCopy& newest = copies.front();
    const QString name = QFileInfo(file).fileName();
    const QString when
        = QLocale().toString(QDateTime::fromSecsSinceEpoch(newest.modified), QLocale::ShortFormat);
    // One arg call with all four texts fills them in a single pass, so a percent sign in a file
    // name is not taken for a placeholder.
    QString details
        = QString("The kept copy (%1, %2) is %3 in the same folder; the file has %4 now.")
              .arg(when, Bytes(newest.bytes),
                   QFileInfo(QFile::decodeName(newest.path.c_str())).fileName(), Bytes(fileBytes));
    if (copies.size() > 1)
        details += QString(" %1 copies were kept from saves that did not end; this is the newest.")
                       .arg(copies.size());
    details += copies.size() > 1 ? " The copies stay beside the file until you save the data to it."
                                 : " The copy stays beside the file until you save the data to it.";
    QMessageBox box(QMessageBox::Question, caption,
                    QString("The last save of %1 was interrupted. A copy of the text it had before "
                            "that save was kept.\n\nOpen the kept copy, or the file as it is?")
                        .arg(name),
                    QMessageBox::NoButton, parent);
    box.setObjectName("KeptCopyQuestion");
    box.setInformativeText(details);
    QPushButton* keptCopy = box.addButton("Open &Kept Copy", QMessageBox::AcceptRole);
    keptCopy->setObjectName("OpenKeptCopy");
    QPushButton* asItIs = box.addButton("Open File &As It Is", QMessageBox::AcceptRole);
    asItIs->setObjectName("OpenFileAsItIs");
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keptCopy);
    // Escape or closing the box counts as pressing Cancel, so neither opens anything.
    box.setEscapeButton(cancel);
    FinishMessageBox(box);
    box.exec();
    // Both open buttons have AcceptRole, so only the button itself tells the two answers apart.
    if (box.clickedButton() == keptCopy)
        return KeptCopyChoice::KeptCopy;
    if (box.clickedButton() == asItIs)
        return KeptCopyChoice::FileAsItIs;
    return KeptCopyChoice::Cancel;
}
