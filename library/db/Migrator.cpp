/*
 * Brings a database's schema up to date by running the registered steps whose names it has not yet
 * recorded. Each pending step and its record share one queue write, so a failure undoes both and
 * the next run retries that step.
 */
#include "db/Migrator.h"

#include <QSet>

namespace lumivale {

// Names must be unique: a repeated one would run twice in one pass and fail on the table's primary
// key.
void Migrator::registerMigration(const QString& name, Step step) {
    migrations_.push_back({name, std::move(step)});
}

QStringList Migrator::names() const {
    QStringList list;
    for (const Migration& migration : migrations_) list.append(migration.name);
    return list;
}

QStringList Migrator::appliedMigrations(DatabaseQueue& queue) {
    return queue.read([](Database& db) {
        // A database that was never migrated has no such table, which counts as nothing applied.
        if (!db.tableExists(QStringLiteral("appliedMigration"))) return QStringList();
        return db.fetchTexts(QStringLiteral("SELECT name FROM appliedMigration ORDER BY rowid"));
    });
}

QStringList Migrator::unknownMigrations(DatabaseQueue& queue) const {
    const QStringList known = names();
    QStringList unknown;
    for (const QString& name : appliedMigrations(queue))
        if (!known.contains(name)) unknown.append(name);
    return unknown;
}

void Migrator::migrate(DatabaseQueue& queue) const {
    if (!migrations_.empty()) migrate(queue, migrations_.back().name);
}

void Migrator::migrate(DatabaseQueue& queue, const QString& upTo) const {
    // Checked up front, because an unknown name would never reach the break and every migration
    // would run.
    if (!names().contains(upTo))
        throw DatabaseError(QStringLiteral("no migration named %1").arg(upTo));
    // Read before the writes start, since queue calls must not nest; a step must likewise use only
    // db, not the queue.
    const QStringList applied = appliedMigrations(queue);
    const QSet<QString> done(applied.begin(), applied.end());
    for (const Migration& migration : migrations_) {
        if (!done.contains(migration.name)) {
            queue.write([&](Database& db) {
                db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS appliedMigration (name TEXT NOT NULL PRIMARY KEY)"));
                migration.step(db);
                db.execute(QStringLiteral("INSERT INTO appliedMigration (name) VALUES (?)"), {migration.name});
            });
        }
        // Outside the check above, so the loop also stops at a target that was applied earlier.
        if (migration.name == upTo) break;
    }
}

} // namespace lumivale
