#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Every file dialog of the programs opens in the folder used last in any of them (kept in the
// settings), and remembers the folder of the file chosen in it.
void OpenInLastFolder(QFileDialog& dialog);
void RememberChosenFolder(const QFileDialog& dialog);

// Runs a file dialog, modal. Its name field starts empty, or with the name `keepName` when given,
// selected so that typing replaces it; the completion list of names typed, which the dialog
// leaves open on the screen when Enter closes the dialog, is closed with it. QDialog::Accepted
// or QDialog::Rejected.
int ExecFileDialog(QFileDialog& dialog, const QString& keepName = {});

// The file dialog of one command, built the first time the command asks for a name: Qt's own
// dialog takes a tenth of a second and more to build, and a window with three of them would
// start that much slower.
class LazyFileDialog {
public:
    struct Setup {
        const char* objectName; // "DataOpenDialog", ...
        QFileDialog::AcceptMode mode; // a save dialog does not ask before replacing a file
        QString defaultSuffix; // "in" or "out"
        QStringList nameFilters; // the first is selected each time the dialog opens
        QString startFolder = {}; // where the dialog first opens; the working folder when empty
    };

    LazyFileDialog(QWidget* parent, Setup setup);

    // Shows the dialog, modal, with the first name filter selected, in the folder used last or,
    // given a file, in its folder with its name filled in. The chosen file's name in the
    // encoding of the file system, or nothing when the dialog was cancelled.
    std::optional<std::string> ChooseFileName(const QString& startFile = {});

private:
    QFileDialog* Dialog();

    QWidget* parent_;
    Setup setup_;
    QFileDialog* dialog_ = nullptr; // owned by parent_, built on first use
};
