/*
 * Prints one picture on one page, through the system print dialog or straight to a PDF. Both
 * routes build a private QPrinter from the shared setup, turn the page to suit the picture and
 * hand it to the same painting helper, so the placement follows one rule on paper and in a PDF.
 */
#include "app/PrintJob.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace lumivale {

namespace {

// A printer for one job with the shared setup; the shared one itself is not changed.
std::unique_ptr<QPrinter> jobPrinter(const QImage& picture, const QString& title) {
    const QPrinter& shared = PrintJob::sharedPrinter();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!shared.printerName().isEmpty()) printer->setPrinterName(shared.printerName());
    printer->setPageLayout(shared.pageLayout());
    printer->setColorMode(shared.colorMode());
    printer->setCopyCount(shared.copyCount());
    printer->setDuplex(shared.duplex());
    // Must come after setPageLayout(), which brings the shared orientation along and would
    // overwrite this one.
    printer->setPageOrientation(printOrientation(picture.size()));
    printer->setDocName(title);
    return printer;
}

bool paint(QPrinter& printer, const QImage& picture) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the printable area's corner.
    const QRectF printable(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitCentred(picture.size(), printable), picture);
    return painter.end();
}

} // namespace

QPageLayout::Orientation printOrientation(QSize picture) {
    return picture.width() >= picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// A 3000 x 2000 picture in a 6000 x 5000 area scales by min(2, 2.5) = 2 to 6000 x 4000, placed at
// x 0, y 500. An empty picture or area gives an empty rectangle, which also avoids dividing by
// zero.
QRectF fitCentred(QSize picture, const QRectF& printable) {
    if (picture.isEmpty() || printable.isEmpty()) return {};
    const double scale = std::min(printable.width() / picture.width(), printable.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return {printable.x() + (printable.width() - size.width()) / 2,
            printable.y() + (printable.height() - size.height()) / 2, size.width(), size.height()};
}

namespace PrintJob {

QPrinter& sharedPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void run(QWidget* parent, const QImage& picture, const QString& title) {
    // Released from the unique_ptr because open() returns at once and the printer has to outlive
    // this call.
    QPrinter* printer = jobPrinter(picture, title).release();
    auto* dialog = new QPrintDialog(printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, picture](int result) {
        if (result == QDialog::Accepted) paint(*printer, picture);
    });
    // The dialog refers to the printer until it is gone.
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    dialog->open();
}

bool printToPdf(const QImage& picture, const QString& title, const QString& pdfPath) {
    const std::unique_ptr<QPrinter> printer = jobPrinter(picture, title);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPath);
    return paint(*printer, picture);
}

} // namespace PrintJob

} // namespace lumivale
