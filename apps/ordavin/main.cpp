#include "FailureBox.h"
#include "RateMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ordavin");
    SetApplicationTitle("Ordavin: SDT fit to rating data");
    TRateForm form;
    form.show();
    return QApplication::exec();
}
