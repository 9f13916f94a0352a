#include "FailureBox.h"
#include "RocMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Borvane");
    SetApplicationTitle("Borvane: SDT Parameter Estimates");
    TRTForm form;
    form.show();
    return QApplication::exec();
}
