#include "fixtures/ScratchHome.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

// The built program, two of them at once: the second hands its link to the first and leaves, and the
// first ends cleanly on SIGTERM.
TEST(LumivaleProcess, ASecondStartHandsOverAndLeaves) {
    lumivale::fixtures::ScratchHome home;
    QProcessEnvironment env = home.environment();
    // The sanitizers' leak report covers the system's libraries too; this test is about the processes.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(LUMIVALE_APP_PATH, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString socket = QDir(home.path("run")).filePath(lumivale::AppPaths::bundleIdentifier() + ".socket");
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(socket) && clock.elapsed() < 60000 && first.state() == QProcess::Running)
        first.waitForFinished(50);
    ASSERT_TRUE(QFile::exists(socket)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(LUMIVALE_APP_PATH, {"lumivale://auth?token=not-for-the-logs"});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("not-for-the-logs"));
    EXPECT_FALSE(second.readAllStandardError().contains("not-for-the-logs"));
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(first.readAllStandardError().contains("not-for-the-logs"));
}
