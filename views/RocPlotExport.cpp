// A RocPlot's picture leaving the window: exported as PNG, SVG or PDF, copied as an image and
// printed, each from a chart laid out afresh at the export size.
#include "views/RocPlot.h"

#include "base/Failure.h"
#include "shell/TextFile.h"
#include "views/FailureBox.h"
#include "views/LazyFileDialog.h"
#include "views/PrintToFile.h"
#include "views/RocPlotChart.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QSvgGenerator>

#include <algorithm>
#include <string_view>

void RocPlot::Render(QPainter& painter, const QRectF& target) const
{
    // A fresh chart laid out at the exported size, so the picture does not depend on the size
    // of the window; the scene is drawn as vectors onto whatever device the painter holds.
    QGraphicsScene scene;
    QChart* chart = BuildChart();
    scene.addItem(chart);
    chart->resize(ExportWidth, ExportHeight);
    SquarePlotArea(chart);
    scene.setSceneRect(0, 0, ExportWidth, ExportHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
}

QImage RocPlot::Image() const
{
    QImage image(ExportPixels(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // 3 pixels a point: 216 pixels an inch.
    image.setDotsPerMeterX(8504);
    image.setDotsPerMeterY(8504);
    QPainter painter(&image);
    Render(painter, QRectF(QPointF(0, 0), QSizeF(ExportPixels())));
    return image;
}

namespace {

QString CouldNotWrite(const QString& path, const QString& why)
{
    return QString::fromStdString(
        FailureBoxText(QString("Could not write %1: %2").arg(path, why).toStdString()));
}

} // namespace

bool RocPlot::ExportTo(const QString& path, QString* why) const
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "png" && suffix != "svg" && suffix != "pdf")
        return fail("the name must end in .png, .svg or .pdf");
    // The picture is made in memory and saved as every file is (WriteFileBytes): the old file
    // is replaced only by a complete picture, and it keeps its owner, group, other names and
    // attributes. (Encoding straight into a file would also lose the PNG encoder's buffers when a
    // write failed under it.)
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return fail(QString::fromUtf8(OutOfMemoryMessage.data(),
                                      static_cast<qsizetype>(OutOfMemoryMessage.size())));
    bool drawn = false;
    if (suffix == "png") {
        drawn = Image().save(&buffer, "PNG");
    } else if (suffix == "svg") {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(ExportWidth, ExportHeight));
        svg.setViewBox(QRect(0, 0, ExportWidth, ExportHeight));
        svg.setResolution(72);
        svg.setTitle(chart_->title());
        QPainter painter;
        if (painter.begin(&svg)) {
            Render(painter, QRectF(0, 0, ExportWidth, ExportHeight));
            drawn = painter.end();
        }
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QSizeF(ExportWidth, ExportHeight), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(chart_->title());
        QPainter painter;
        if (painter.begin(&pdf)) {
            Render(painter, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
            drawn = painter.end();
        }
    }
    buffer.close();
    if (!drawn)
        return fail("the picture could not be drawn");
    try {
        return WriteFileBytes(QFile::encodeName(path).toStdString(),
                              std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const Failure& failure) {
        return fail(QString::fromUtf8(failure.what()));
    }
}

void RocPlot::PrintTo(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double scale = std::min(page.width() / ExportWidth, page.height() / ExportHeight);
    Render(painter, QRectF(0, 0, scale * ExportWidth, scale * ExportHeight));
    painter.end();
}

void RocPlot::ExportButtonClick()
{
    // Built on first use, as it takes a tenth of a second; it opens in the folder used last.
    if (!ExportDialog) {
        ExportDialog = new QFileDialog(this, "Export Plot");
        ExportDialog->setObjectName("ExportDialog");
        ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
        ExportDialog->setNameFilters(
            { "PNG image (*.png)", "SVG drawing (*.svg)", "PDF document (*.pdf)" });
        ExportDialog->setDefaultSuffix("png");
        ExportDialog->setOption(QFileDialog::DontUseNativeDialog);
        connect(ExportDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
            ExportDialog->setDefaultSuffix(filter.section("*.", 1).section(')', 0, 0));
        });
    }
    OpenInLastFolder(*ExportDialog);
    if (ExecFileDialog(*ExportDialog) != QDialog::Accepted
        || ExportDialog->selectedFiles().isEmpty())
        return;
    RememberChosenFolder(*ExportDialog);
    const QString path = ExportDialog->selectedFiles().constFirst();
    if (QString why; !ExportTo(path, &why)) {
        QMessageBox box(QMessageBox::Warning, window()->windowTitle(), CouldNotWrite(path, why),
                        QMessageBox::Ok, this);
        box.setObjectName("ExportFailedBox");
        FinishMessageBox(box);
        box.exec();
    }
}

void RocPlot::CopyImageButtonClick()
{
    QApplication::clipboard()->setImage(Image());
}

void RocPlot::PrintButtonClick()
{
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName("PlotPrintDialog");
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        PrintThroughSave(printer_, [this] {
            PrintTo(printer_);
            return true;
        });
    } catch (const Failure& failure) {
        // Printed to a file that could not be saved: the export's message.
        QMessageBox box(QMessageBox::Warning, window()->windowTitle(),
                        CouldNotWrite(printer_.outputFileName(), QString::fromUtf8(failure.what())),
                        QMessageBox::Ok, this);
        box.setObjectName("PrintFailedBox");
        FinishMessageBox(box);
        box.exec();
    }
}
