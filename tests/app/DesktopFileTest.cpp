#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

// The desktop entry that registers the app and its "lumivale:" links must pass the freedesktop checker.
TEST(DesktopFile, PassesTheFreedesktopChecker) {
    const QString checker = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(checker.isEmpty()) << "desktop-file-validate is not installed";
    const QString entry = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath("../../resources/lumivale.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    QProcess process;
    process.start(checker, {entry});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().trimmed().isEmpty());
}
