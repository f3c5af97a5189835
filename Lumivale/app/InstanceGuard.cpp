#include "app/InstanceGuard.h"

#include "support/AppPaths.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

namespace lumivale {

namespace {

constexpr int connectMilliseconds = 500;
constexpr int messageMilliseconds = 1000;

const QByteArray activateWord = "activate";
const QByteArray openWord = "open ";
const QByteArray tooLongWord = "too-long";

// Whether the text names our scheme. Everything past it is the sign-in's to judge, so that a link that
// arrives here gets the same answer as one the app was started with.
bool isLumivaleLink(const QString& text) { return text.startsWith(QLatin1String("lumivale:"), Qt::CaseInsensitive); }

bool isControl(char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; }

// Raw spaces, control characters and DEL travel escaped: the message is one line of printable text, and
// the escaped form reads back to the same characters.
QByteArray escapedLink(const QByteArray& link) {
    QByteArray out;
    out.reserve(link.size());
    for (const char c : link) {
        if (isControl(c) || c == ' ') out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else out += c;
    }
    return out;
}

// The peer must be this user; the runtime folder's permissions already say so, this makes it certain.
bool peerIsSameUser(qintptr descriptor) {
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == getuid();
}

} // namespace

InstanceGuard::InstanceGuard(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceGuard::accept);
}

QString InstanceGuard::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(AppPaths::bundleIdentifier() + ".socket");
}

QByteArray InstanceGuard::encode(const QString& link) {
    if (link.isEmpty()) return activateWord + '\n';
    const QByteArray escaped = escapedLink(link.toUtf8());
    if (linkTooLong(link) || escaped.size() > maxLinkBytes) return tooLongWord + '\n';
    return openWord + escaped + '\n';
}

InstanceGuard::Message InstanceGuard::decode(const QByteArray& line) {
    if (line == activateWord) return {true, {}};
    if (line == tooLongWord) return {true, {}, true};
    if (!line.startsWith(openWord)) return {};
    const QByteArray body = line.mid(openWord.size());
    if (std::any_of(body.begin(), body.end(), isControl)) return {};
    const QString link = QString::fromUtf8(body);
    // Text that does not survive a round trip was not UTF-8.
    if (link.toUtf8() != body || !isLumivaleLink(link)) return {};
    return {true, link};
}

bool InstanceGuard::claim(const QString& link) {
    // Two instances starting together must not both decide they are first.
    QLockFile lock(socketPath_ + ".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(2000)) return !forward(link);

    if (forward(link)) return false;
    // Nobody answered: whatever is at the path is left over from a crash.
    QLocalServer::removeServer(socketPath_);
    server_.listen(socketPath_);
    return true;
}

bool InstanceGuard::forward(const QString& link) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(connectMilliseconds)) return false;
    socket.write(encode(link));
    socket.waitForBytesWritten(messageMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(messageMilliseconds);
    return true;
}

void InstanceGuard::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maxMessageBytes || !socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes) socket->abort();
                return;
            }
            QByteArray line = socket->readLine(maxMessageBytes + 1);
            socket->abort();
            if (line.endsWith('\n')) line.chop(1);
            const Message message = decode(line);
            if (!message.valid) return;
            if (message.tooLong) {
                Q_EMIT tooLongLinkReceived();
            } else if (message.link.isEmpty()) {
                Q_EMIT activationRequested();
            } else {
                Q_EMIT linkReceived(message.link);
            }
        });
        deadline->start(messageMilliseconds);
    }
}

} // namespace lumivale
