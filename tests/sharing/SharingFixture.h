#pragma once

#include "FakeCloud.h"
#include "sharing/Account.h"
#include "sharing/AccountNotifier.h"
#include "sharing/AlbumSharer.h"
#include "sharing/ShareConfig.h"
#include "sharing/SharingClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivale::test {

// What the work throws, as the user would read it (an account failure's sentence whole).
inline QString failure(const std::function<void()>& work) {
    try {
        work();
    } catch (const AccountError& e) {
        return e.sentence();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

// Each test gets its own fake backend, a fresh (not yet loaded) session store, a scripted clock and a
// sleeper that records its waits instead of waiting.
class SharingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the user's own keyring.
        if (qEnvironmentVariableIsEmpty("LUMIVALE_SECRET_SERVICE_CHILD")) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        cloud = std::make_unique<FakeCloud>();
        ShareConfig::Values values{cloud->baseURL(), cloud->baseURL(), cloud->baseURL(), cloud->publishableKey(), 0};
        ShareConfig::useValues(values);
        Account::resetForTesting();
        Account::restoreLinkRequest(std::nullopt);
        clockNow = QDateTime::currentDateTimeUtc();
        SharingClock::install([this] { std::lock_guard l(clockLock); return clockNow; },
                              [this](double seconds, const std::atomic<bool>*) {
                                  std::lock_guard l(clockLock);
                                  waits.push_back(seconds);
                                  clockNow = clockNow.addMSecs(qint64(seconds * 1000));
                              });
        QFile::remove(AlbumSharer::leftOnlineFilePath());
        drainNotices();
        notices = std::make_unique<QSignalSpy>(&AccountNotifier::instance(), &AccountNotifier::changed);
    }

    void TearDown() override {
        notices.reset();
        drainNotices();
        QFile::remove(AlbumSharer::leftOnlineFilePath());
        Account::resetForTesting();
        Account::restoreLinkRequest(std::nullopt);
        SharingClock::install({}, {});
        ShareConfig::useBuildValues();
        cloud.reset();
    }

    // Delivers the queued notices.
    static void drainNotices() { QCoreApplication::processEvents(); }
    int noticeCount() {
        drainNotices();
        return int(notices->count());
    }

    void advance(int seconds) {
        std::lock_guard l(clockLock);
        clockNow = clockNow.addSecs(seconds);
    }
    QDateTime now() {
        std::lock_guard l(clockLock);
        return clockNow;
    }

    // Signs the user in with the password the fake knows.
    AccountSession signIn(const QString& email = QStringLiteral("a@example.com")) {
        if (cloud->userID(email).isEmpty()) cloud->addUser(email, QStringLiteral("correct horse"));
        return Account::signInWithPassword(email, QStringLiteral("correct horse"));
    }

    std::unique_ptr<FakeCloud> cloud;
    std::unique_ptr<QSignalSpy> notices;
    std::mutex clockLock;
    QDateTime clockNow;
    std::vector<double> waits;
};

} // namespace lumivale::test
