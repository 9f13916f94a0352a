/*
 * Builds a small modeless information window and shows it in the middle of a screen. The
 * constructor copies the application's icon and version into its labels once, so both must be set
 * before a box is made. ShowAboutBox creates, sizes, places and shows the box, which then deletes
 * itself when closed.
 */
#include "views/AboutBox.h"

#include "views/ApplicationInfo.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLabel* BoldLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // This is a copy, so the bold setting reaches the label only through setFont below.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("About");
    setModal(false);
    // Closing frees the object, so it must be created with new, and no pointer to it may be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    // Keeps the text column in place even when the icon is missing or its pixmap is smaller.
    ProgramIcon->setFixedSize(48, 48);

    Product = BoldLabel("Product", ApplicationTitle(), panel);
    Version = BoldLabel("Version", QCoreApplication::applicationVersion(), panel);
    auto* credit = BoldLabel("Comments", "Maximum-likelihood signal-detection fits", panel);
    auto* details
        = BoldLabel("Copyright",
                    "Written by the developers of this project with Qt 6 and standard C++. "
                    "Normal functions after Abramowitz & Stegun 26.2.17 and 26.2.23. "
                    "Free to use for research and teaching.",
                    panel);
    details->setWordWrap(true);
    // With the width fixed, the wrapped text determines the label's height.
    details->setFixedWidth(300);

    auto* text = new QVBoxLayout;
    text->addWidget(Product);
    text->addWidget(Version);
    text->addSpacing(16);
    text->addWidget(credit);
    text->addWidget(details);
    auto* inside = new QHBoxLayout(panel);
    inside->addWidget(ProgramIcon, 0, Qt::AlignTop);
    inside->addSpacing(12);
    inside->addLayout(text);

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setMinimumWidth(90);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // Holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    OKButton->setFocus();
}

TAboutBox* ShowAboutBox(QWidget* parent)
{
    auto* box = new TAboutBox(parent);
    box->adjustSize();
    // rect() must already have its final size here. A 400x200 box on a 1920x1040 area at the
    // origin goes to (959-199, 519-99) = (760, 420).
    if (const QScreen* screen = box->screen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    box->show();
    return box;
}
