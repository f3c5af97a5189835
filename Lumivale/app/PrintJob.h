#pragma once

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <QString>

class QPrinter;
class QWidget;

namespace lumivale {

// Where a picture lands on a page: the orientation to print in and the picture's rectangle inside the
// printable area, fitted whole (aspect kept, growing or shrinking) and centred.
struct PrintPlacement {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QRectF target;
    bool operator==(const PrintPlacement&) const = default;
};

// Landscape when the picture is at least as wide as it is high; the picture fitted into `printable`
// (already laid out in that orientation) and centred there.
QPageLayout::Orientation printOrientation(QSize picture);
QRectF fitCentred(QSize picture, const QRectF& printable);

// Printing through Qt: one app-wide printer setup, copied for each job and changed only there.
namespace PrintJob {

// The application's printer setup (made on first use; UI thread only).
QPrinter& sharedPrinter();

// Shows the print dialog (window-modal, not blocking) for the picture with `title` as the job's name,
// and prints it fitted and centred on one page when the user accepts. UI thread.
void run(QWidget* parent, const QImage& picture, const QString& title);

// The same job written to a PDF file, with no dialog; false when it cannot be written.
bool printToPdf(const QImage& picture, const QString& title, const QString& pdfPath);

} // namespace PrintJob

} // namespace lumivale
