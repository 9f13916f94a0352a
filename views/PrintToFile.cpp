/*
 * Lets a print job that writes a PDF draw into a temporary file and copies the finished bytes to
 * the chosen name; any other job runs straight through.
 */
#include "views/PrintToFile.h"

#include "base/Failure.h"
#include "shell/TextFile.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryFile>

#include <cerrno>
#include <string>

bool PrintThroughSave(QPrinter& printer, const std::function<bool()>& print,
                      const std::function<bool()>& mayReplace)
{
    const QString target = printer.outputFileName();
    if (printer.outputFormat() != QPrinter::PdfFormat || target.isEmpty())
        return print();
    // Readable by the user alone, in the temporary folder; removed when this ends.
    QTemporaryFile pages(QDir::tempPath() + "/sdt-print-XXXXXX.pdf");
    // Cleared so that an old error is not reported; EACCES serves when the failed open sets none.
    errno = 0;
    if (!pages.open())
        throw Failure(IoFailureMessage(errno != 0 ? errno : EACCES));
    pages.close();
    // The printer gets its own file back however the printing ends.
    struct Restore {
        // Declared after the temporary file, so the printer has its own name back before that file
        // is removed.
        QPrinter& printer;
        const QString& name;
        ~Restore() { printer.setOutputFileName(name); }
    } restore { printer, target };
    printer.setOutputFileName(pages.fileName());
    const bool opened = print();
    // An aborted job still returns true: the printer did open.
    if (!opened || printer.printerState() == QPrinter::Aborted)
        return opened;
    const std::string bytes = ReadWholeFile(QFile::encodeName(pages.fileName()).toStdString());
    WriteFileBytes(QFile::encodeName(target).toStdString(), bytes, mayReplace);
    return true;
}
