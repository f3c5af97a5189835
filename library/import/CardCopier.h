#pragma once

#include "import/CardCopyOptions.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lumivale {

// The copies of one card import: each photo is read once, hashed as it passes and written to a temporary
// file in every target folder; a second thread flushes those files in batches, drops their cached pages,
// reads them back and compares size and hash, and only then names them (never over an existing file; a
// name taken meanwhile takes the next free "-k") and flushes their folders once per batch. So the next
// photo is read while the last is checked, and a copy that fails, is stopped or is killed leaves nothing
// under a photo's name. A photo whose name already holds the same photo (same size and modification time,
// or the same bytes) is not copied again. One thread drives it.
class CardCopier {
public:
    enum class Outcome { untouched, copied, there, failed };

    CardCopier(QStringList folders, qint64 fileCount, const CardCopyOptions& options);
    ~CardCopier();
    CardCopier(const CardCopier&) = delete;
    CardCopier& operator=(const CardCopier&) = delete;

    // Copies the photo at source into every folder as name (or finds it there); its ".xmp" companion
    // follows it. The outcome is known after finish().
    void copy(qint64 file, const QString& source, const QString& name);
    // Waits until every copy has its outcome.
    void finish();
    // The outcome of a file in the folder of that index.
    Outcome outcome(qint64 file, int folder) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace lumivale
