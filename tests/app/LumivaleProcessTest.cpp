#include "fixtures/ScratchHome.h"
#include "support/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QProcessEnvironment environmentOf(const lumivale::fixtures::ScratchHome& home) {
    QProcessEnvironment env = home.environment();
    // The sanitizers' leak report covers the system's libraries too; these tests are about the processes.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

// Starts the program and waits until it listens for later starts: it is up then.
bool startAsFirst(QProcess& app, const lumivale::fixtures::ScratchHome& home, const QStringList& arguments) {
    app.setProcessEnvironment(environmentOf(home));
    app.start(LUMIVALE_APP_PATH, arguments);
    if (!app.waitForStarted(10000)) return false;
    const QString socket = QDir(home.path("run")).filePath(lumivale::AppPaths::bundleIdentifier() + ".socket");
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(socket) && clock.elapsed() < 60000 && app.state() == QProcess::Running) app.waitForFinished(50);
    return QFile::exists(socket);
}

} // namespace

// The built program, two of them at once: the second hands its link to the first and leaves, and the
// first ends cleanly on SIGTERM.
TEST(LumivaleProcess, ASecondStartHandsOverAndLeaves) {
    lumivale::fixtures::ScratchHome home;
    const QProcessEnvironment env = environmentOf(home);
    QProcess first;
    ASSERT_TRUE(startAsFirst(first, home, {})) << first.readAllStandardError().toStdString();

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

// A sign-in link's tokens are gone from the process's command line once it has started, where every
// local user could read them.
TEST(LumivaleProcess, TheStartingLinkLeavesTheCommandLine) {
    lumivale::fixtures::ScratchHome home;
    QProcess app;
    ASSERT_TRUE(startAsFirst(app, home, {"lumivale://auth#access_token=secret-access-token&refresh_token=secret-refresh-token"}))
        << app.readAllStandardError().toStdString();

    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(app.processId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    const QByteArray words = commandLine.readAll();
    EXPECT_FALSE(words.contains("secret")) << words.toStdString();
    EXPECT_FALSE(words.contains("lumivale://")) << words.toStdString();

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_FALSE(app.readAllStandardError().contains("secret"));
    EXPECT_FALSE(app.readAllStandardOutput().contains("secret"));
}
