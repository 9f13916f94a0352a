#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: the program icon, the application title, the version text and the credits, all
// as start-up set them on the application (ApplicationInfo.h). It is not modal, and every About
// command opens a new one that closes (and deletes itself) on OK.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* Product = nullptr;
    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;

public slots:
    void OKButtonClick() { close(); }
};

// Creates and shows a new about box for the running program.
TAboutBox* ShowAboutBox(QWidget* parent);
