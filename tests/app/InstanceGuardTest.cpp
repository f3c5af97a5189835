#include "app/InstanceGuard.h"

#include "support/EventWait.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumivale;

namespace {

// Runs the event loop until `done` or a second has passed.
template <typename Done> void spinUntil(Done done) {
    lumivale::testing::waitUntil(done, 2000);
}

struct GuardTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("guard.socket"); }
};

// Sends raw bytes to the socket, as a foreign client would.
void sendRaw(const QString& path, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}

} // namespace

TEST(InstanceGuardMessages, OnlyActivateOrALumivaleLinkIsValid) {
    struct Case {
        QByteArray line;
        bool valid;
        QString link;
        bool tooLong = false;
    } cases[] = {
        {"activate", true, {}},
        {"too-long", true, {}, true},
        {"too-long lumivale://auth", false, {}},
        {"open lumivale://auth?code=abc", true, "lumivale://auth?code=abc"},
        {"open https://example.com/", false, {}},
        {"open lumivale", false, {}},
        {"open ", false, {}},
        {"activate now", false, {}},
        {"", false, {}},
        {QByteArray("open lumivale://auth\xff\xfe"), false, {}},
        {"garbage", false, {}},
    };
    for (const Case& c : cases) {
        const auto message = InstanceGuard::decode(c.line);
        EXPECT_EQ(message.valid, c.valid) << c.line.toStdString();
        EXPECT_EQ(message.link, c.link) << c.line.toStdString();
        EXPECT_EQ(message.tooLong, c.tooLong) << c.line.toStdString();
    }
    EXPECT_EQ(InstanceGuard::encode({}), QByteArray("activate\n"));
    // A link of 8 KiB goes over whole; one byte more is only said to be too long.
    const QString longest = "lumivale://auth#" + QString(InstanceGuard::maxLinkBytes - 16, 'a');
    EXPECT_EQ(InstanceGuard::decode(InstanceGuard::encode(longest).chopped(1)).link, longest);
    EXPECT_LE(InstanceGuard::encode(longest).size(), InstanceGuard::maxMessageBytes);
    EXPECT_EQ(InstanceGuard::encode(longest + "a"), QByteArray("too-long\n"));
    EXPECT_EQ(InstanceGuard::decode(InstanceGuard::encode("lumivale://auth#t=1").chopped(1)).link,
              "lumivale://auth#t=1");
    // Raw spaces, tabs, DEL and line breaks go over escaped, on one line: the running window gets the
    // link's encoded form and answers it as it would that form. Raw control bytes on the socket are not
    // ours.
    const struct {
        QString raw;
        QString handed;
    } raw[] = {
        {"lumivale://auth#access_token=a\tb&refresh_token=r", "lumivale://auth#access_token=a%09b&refresh_token=r"},
        {"lumivale://auth#error_description=a b", "lumivale://auth#error_description=a%20b"},
        {"lumivale://auth#access_token=a\x7f", "lumivale://auth#access_token=a%7F"},
        {"lumivale://auth#access_token=a\nb&refresh_token=r", "lumivale://auth#access_token=a%0Ab&refresh_token=r"},
        {"Lumivale://auth#x=1", "Lumivale://auth#x=1"},
    };
    for (const auto& c : raw) {
        const QByteArray line = InstanceGuard::encode(c.raw);
        EXPECT_EQ(line.count('\n'), 1) << c.raw.toStdString();
        const auto message = InstanceGuard::decode(line.chopped(1));
        EXPECT_TRUE(message.valid) << c.raw.toStdString();
        EXPECT_EQ(message.link, c.handed) << c.raw.toStdString();
    }
    EXPECT_FALSE(InstanceGuard::decode("open lumivale://auth#a=\tb").valid);
    EXPECT_FALSE(InstanceGuard::decode(QByteArray("open lumivale://auth#a=\x7f")).valid);
    // Escaping may make a link too long to hand over; then that is said.
    EXPECT_EQ(InstanceGuard::encode("lumivale://auth#" + QString(InstanceGuard::maxLinkBytes / 2, ' ')), QByteArray("too-long\n"));
}

TEST_F(GuardTest, SecondInstanceForwardsItsLinkOrAsksForTheWindow) {
    InstanceGuard first(path());
    ASSERT_TRUE(first.claim({}));
    QSignalSpy links(&first, &InstanceGuard::linkReceived);
    QSignalSpy activations(&first, &InstanceGuard::activationRequested);

    // The later guards talk over the socket synchronously; the first answers in its event loop.
    InstanceGuard second(path());
    EXPECT_FALSE(second.claim("lumivale://auth?token=secret"));
    spinUntil([&] { return links.count() == 1; });
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), "lumivale://auth?token=secret");

    InstanceGuard third(path());
    EXPECT_FALSE(third.claim({}));
    spinUntil([&] { return activations.count() == 1; });
    EXPECT_EQ(activations.count(), 1);
    EXPECT_EQ(links.count(), 1);

    // A link too long to hand over is said to be so, not taken for a plain start.
    QSignalSpy tooLong(&first, &InstanceGuard::tooLongLinkReceived);
    InstanceGuard fourth(path());
    EXPECT_FALSE(fourth.claim("lumivale://auth#" + QString(InstanceGuard::maxLinkBytes, 'a')));
    spinUntil([&] { return tooLong.count() == 1; });
    EXPECT_EQ(tooLong.count(), 1);
    EXPECT_EQ(activations.count(), 1);
    EXPECT_EQ(links.count(), 1);
}

TEST_F(GuardTest, StaleSocketFromACrashDoesNotStopTheNextStart) {
    // A bound socket file with nobody listening, as a killed process leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path().toLocal8Bit();
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path()));

    InstanceGuard guard(path());
    EXPECT_TRUE(guard.claim({}));
    InstanceGuard later(path());
    EXPECT_FALSE(later.claim({}));
}

TEST_F(GuardTest, OversizedSlowAndMalformedMessagesAreDropped) {
    InstanceGuard guard(path());
    ASSERT_TRUE(guard.claim({}));
    QSignalSpy links(&guard, &InstanceGuard::linkReceived);
    QSignalSpy activations(&guard, &InstanceGuard::activationRequested);

    sendRaw(path(), "open lumivale://" + QByteArray(InstanceGuard::maxMessageBytes, 'a') + "\n");
    sendRaw(path(), QByteArray(3 * InstanceGuard::maxMessageBytes, 'x'));
    sendRaw(path(), "open https://example.com/\n");
    sendRaw(path(), QByteArray("\0\0\0\n", 4));
    // No newline: the message never completes and the connection is dropped at its deadline.
    QLocalSocket silent;
    silent.connectToServer(path());
    ASSERT_TRUE(silent.waitForConnected(1000));
    silent.write("activate");
    silent.flush();
    spinUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; });
    EXPECT_EQ(silent.state(), QLocalSocket::UnconnectedState);

    // A good message after all that is still heard.
    sendRaw(path(), "activate\n");
    spinUntil([&] { return activations.count() == 1; });
    EXPECT_EQ(activations.count(), 1);
    EXPECT_EQ(links.count(), 0);
}
