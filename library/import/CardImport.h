#pragma once

#include "import/CardCopyOptions.h"
#include "import/CardImportPlan.h"
#include "import/CardImportResult.h"
#include "import/VolumeList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Copying the photos of a card, or of any folder, into a new folder: in shooting order, optionally renamed,
// optionally twice. Every copy is written to a temporary file, flushed, read back and compared with what was
// read from the card before it takes its name, which never replaces a file; nothing on the card is changed.
// Synchronous and stateless; safe on any thread.
namespace lumivale::CardImport {

// One day of photos: its day key and how many photos it holds.
struct ShootDay {
    QString day;
    qint64 count = 0;
    bool operator==(const ShootDay&) const = default;
};

// Answers true to go on, false to stop. Called on the run's thread.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The system's mounts that may be cards.
std::shared_ptr<const VolumeList> systemVolumes();

// The volumes that hold something named "DCIM", in the list's order. Each volume's check may take at most
// timeoutMs in all: a volume whose check has not answered by then is left out.
QStringList cardVolumes(const std::shared_ptr<const VolumeList>& volumes = systemVolumes(), int timeoutMs = 1000);

// The photo files under source (hidden items and packages passed over), in shooting order: modification
// time ascending, then file name in code-point order.
QStringList files(const QString& source);

// The day of a file's modification time in the system's time zone, "yyyy-MM-dd"; a file without one
// belongs to the distant past.
QString dayKey(const QString& file);
QString dayKey(const QDateTime& modified);
// The day key of files whose time cannot be read.
inline const QString distantPastKey = QStringLiteral("0001-01-01");

// The days of the photos under source with their counts, newest day first.
std::vector<ShootDay> days(const QString& source);

// Copies the plan's photos, calling progress before each file with (files handled, total) and once at the
// end with (total, total). A false answer stops the run before its next file; the files already on their
// way are finished. Throws CardImportError, before copying anything, when a target folder cannot be made.
CardImportResult run(const CardImportPlan& plan, const Progress& progress, const CardCopyOptions& options = {});

} // namespace lumivale::CardImport
