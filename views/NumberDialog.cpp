/*
 * Asks for one whole number in a modal dialog and checks the text at each change. The check lambda
 * is the single place that decides: it sets the chosen number, the message and the state of the OK
 * button together. OK is enabled only while a number in range is held, so an accepted dialog has a
 * value to return.
 */
#include "views/NumberDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

std::optional<int> AskWholeNumber(QWidget* parent, const QString& caption, const QString& label,
                                  int value, int least, int most)
{
    QDialog dialog(parent);
    dialog.setObjectName("NumberDialog");
    dialog.setWindowTitle(caption);
    const QLocale locale;
    auto* edit = new QLineEdit(locale.toString(value), &dialog);
    edit->setObjectName("NumberEdit");
    // Digits, blanks and the locale's group separator, and no more than a long number has: a
    // letter or a sign is refused as it is typed, a number out of range is said below.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(
            QString("[0-9 %1]{0,15}").arg(QRegularExpression::escape(locale.groupSeparator()))),
        edit));
    auto* name = new QLabel(label, &dialog);
    // A shortcut letter marked with & in the label moves the focus to the field.
    name->setBuddy(edit);
    const QString range = QString("a whole number from %1 to %2")
                              .arg(locale.toString(least), locale.toString(most));
    auto* message = new QLabel(&dialog);
    message->setObjectName("RangeMessage");
    message->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    std::optional<int> chosen;
    // Separators and blanks are dropped before conversion, so "12,500" gives 12500 where the comma
    // groups digits. An empty field is not a number and gets the "Type ..." message. With a range
    // of 1 to 100, 250 is refused as more than 100 and 0 as fewer than 1.
    auto check = [&](const QString& text) {
        QString digits = text;
        digits.remove(locale.groupSeparator()).remove(' ');
        bool isNumber = false;
        // Up to 15 digits can be typed, which may exceed an int but fit in 64 bits, so a long
        // number is reported as too large instead of overflowing.
        const qlonglong number = digits.toLongLong(&isNumber);
        // Cleared first, so a refused text cannot leave the previous number behind.
        chosen.reset();
        if (!isNumber)
            message->setText("Type " + range + ".");
        else if (number < least)
            message->setText(QString("%1 is fewer than %2: type %3.")
                                 .arg(locale.toString(number), locale.toString(least), range));
        else if (number > most)
            message->setText(QString("%1 is more than %2, the most there can be: type %3.")
                                 .arg(locale.toString(number), locale.toString(most), range));
        else
            chosen = static_cast<int>(number);
        message->setStyleSheet(chosen ? QString() : QString("color: #a00000;"));
        if (chosen)
            message->setText(
                QString("From %1 to %2.").arg(locale.toString(least), locale.toString(most)));
        ok->setEnabled(chosen.has_value());
    };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, check);
    // The starting text was set before the connection, so it is checked by hand; a starting value
    // out of range opens with OK disabled.
    check(edit->text());
    edit->selectAll();

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(name);
    layout->addWidget(edit);
    layout->addWidget(message);
    layout->addWidget(buttons);
    // Room for two lines of the message, so that the dialog keeps its size as the number is
    // typed and a refusal is read whole.
    message->setMinimumSize(message->fontMetrics().averageCharWidth() * 56,
                            message->fontMetrics().lineSpacing() * 2);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Cancel, Escape and closing the dialog return nothing, even when the field holds a valid
    // number.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}
