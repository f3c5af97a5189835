#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/Fnv1a.h"
#include "support/Uuid.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(Fnv1a, MatchesPublishedVectors) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(Uuid, IsUpperCaseAndUnique) {
    QRegularExpression shape("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QString a = newUuid(), b = newUuid();
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(AtomicFile, ReplacesWholeFileAndFailsWithoutTouchingIt) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    QString error;
    EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/b.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AppPaths, CacheFolderIsNamedByTheAppIdentifier) {
    // Development builds keep their caches apart from the installed app's.
    const bool dev = AppPaths::folderName() == QLatin1String("Lumivale-Dev");
    const QString identifier =
        dev ? QStringLiteral("org.lumivale.Lumivale.dev") : QStringLiteral("org.lumivale.Lumivale");
    EXPECT_EQ(AppPaths::bundleIdentifier(), identifier);
    EXPECT_TRUE(AppPaths::cacheFolder().endsWith('/' + identifier)) << AppPaths::cacheFolder().toStdString();
    EXPECT_EQ(AppPaths::cacheFolder(),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + '/' + identifier);
}
