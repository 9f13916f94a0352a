#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

// The about box: the program icon, the application title, the version text and the credits. It is
// not modal, and every About command opens a new one that closes (and deletes itself) on OK.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(const QIcon& icon, const QString& title, const QString& version, QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* Product = nullptr;
    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;

public slots:
    void OKButtonClick() { close(); }
};

// Creates and shows a new about box for the running program.
TAboutBox* ShowAboutBox(QWidget* parent);
