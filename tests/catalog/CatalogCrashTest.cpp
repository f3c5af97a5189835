#include "CatalogTestSupport.h"

#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace lumivale;
using namespace lumivale::testing;

namespace {

constexpr int photoCount = 2000;
const char* const crashFolderVariable = "LUMIVALE_TEST_CRASH_FOLDER";

QString photosFolder(const QString& base) { return base + "/photos"; }

// Starts this test program again, running only the child test below, with the folder in its environment.
pid_t startChild(const QString& folder) {
    qputenv(crashFolderVariable, QFile::encodeName(folder));
    const QByteArray self = QFile::encodeName(QFileInfo("/proc/self/exe").symLinkTarget());
    const char* arguments[] = {self.constData(), "--gtest_filter=CatalogCrash.DISABLED_ScanAndRemoveUntilKilled",
                               "--gtest_also_run_disabled_tests", nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.constData(), nullptr, nullptr, const_cast<char**>(arguments), environ);
    qunsetenv(crashFolderVariable);
    return rc == 0 ? pid : -1;
}

} // namespace

// Not a test of its own: the body of the child process that the test below kills.
TEST(CatalogCrash, DISABLED_ScanAndRemoveUntilKilled) {
    const QString folder = qEnvironmentVariable(crashFolderVariable);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledMidWriteLeavesAConsistentCatalog";
    Catalog catalog(folder + "/catalog.sqlite");
    for (int round = 0;; ++round) {
        catalog.removeFolder(standardizedPath(photosFolder(folder)));
        catalog.scanFolder(photosFolder(folder));
        if (round == 0) writeFile(folder + "/ready", "");
    }
}

TEST(CatalogCrash, KilledMidWriteLeavesAConsistentCatalog) {
    Scratch scratch;
    const QString folder = scratch.dir.path();
    for (int i = 0; i < photoCount; ++i)
        ASSERT_TRUE(writeFile(QString("%1/day-%2/IMG_%3.jpg").arg(photosFolder(folder)).arg(i % 30).arg(i), ""));

    for (int attempt = 0; attempt < 3; ++attempt) {
        QFile::remove(folder + "/ready");
        const pid_t child = startChild(folder);
        ASSERT_GT(child, 0);
        bool ready = false;
        for (int wait = 0; wait < 1200 && !ready; ++wait) {
            QThread::msleep(50);
            ready = QFile::exists(folder + "/ready");
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) FAIL() << "the child ended by itself: " << status;
        }
        // Let it get into its next rounds, at a different point each attempt.
        QThread::msleep(37 + 61 * attempt);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(ready) << "the child never finished its first scan";
        ASSERT_TRUE(WIFSIGNALED(status));

        Catalog catalog(scratch.catalogPath());
        EXPECT_EQ(catalog.db().read([](Database& db) { return db.fetchOneText("PRAGMA integrity_check"); }), "ok");
        // Each write is whole or absent: either every photo or none.
        const qint64 photos = count(catalog, "SELECT COUNT(*) FROM photo");
        EXPECT_TRUE(photos == 0 || photos == photoCount) << photos;
        EXPECT_EQ(catalog.db().read([](Database& db) { return db.fetchOneText("PRAGMA foreign_key_check"); }), std::nullopt);
    }
}
