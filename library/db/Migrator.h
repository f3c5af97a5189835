#pragma once

#include "db/Database.h"
#include "db/DatabaseQueue.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace lumivale {

// An ordered list of named schema changes. The names applied so far are recorded in the database (table
// "appliedMigration"), so each runs once, in list order, each inside its own transaction.
class Migrator {
public:
    using Step = std::function<void(Database&)>;

    void registerMigration(const QString& name, Step step);
    QStringList names() const;

    // The recorded names, in the order they were applied.
    static QStringList appliedMigrations(DatabaseQueue& queue);
    // Recorded names this list does not know: the database was made by a newer program.
    QStringList unknownMigrations(DatabaseQueue& queue) const;

    // Applies each migration not yet recorded, in list order, recording its name in the same transaction.
    // The first failure is rolled back and rethrown; later migrations are not run.
    void migrate(DatabaseQueue& queue) const;
    // The same, stopping after the migration named upTo (which must be in the list).
    void migrate(DatabaseQueue& queue, const QString& upTo) const;

private:
    struct Migration {
        QString name;
        Step step;
    };
    std::vector<Migration> migrations_;
};

} // namespace lumivale
