#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace lumivale {

// One Lumivale per user: two processes would write one catalog and lose each other's edits. The first
// process listens on a local socket in the user's runtime folder; a later one hands it its "lumivale:"
// link (or asks it to come forward) and exits.
//
// The socket is outside input: only the same user may connect, a message is one line (a link of at most
// 8 KiB) that must arrive within a second, and anything else is dropped unread. A socket left by a crashed
// process is replaced.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxLinkBytes = 8 * 1024;
    // "open ", the link and the line end.
    static constexpr qsizetype maxMessageBytes = maxLinkBytes + 6;
    // A link longer than maxLinkBytes (in UTF-8) is not handed over; this is said instead.
    static bool linkTooLong(const QString& link) { return link.toUtf8().size() > maxLinkBytes; }

    // socketPath: where the socket lives; by default the app's identifier with ".socket", in the user's
    // runtime folder.
    explicit InstanceGuard(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    static QString defaultSocketPath();

    // True when this is the first instance, which then listens. Otherwise the running instance has been
    // given `link` (empty: just come forward) and false is returned. Also true when no socket can be made
    // at all: running unguarded beats not running.
    bool claim(const QString& link);

    // One line on the socket: "activate", "too-long" (a link too long to hand over), or "open " and a
    // "lumivale:" link. Anything else is not valid.
    struct Message {
        bool valid = false;
        QString link;
        bool tooLong = false;
    };
    static QByteArray encode(const QString& link);
    static Message decode(const QByteArray& line);

Q_SIGNALS:
    // A later instance was started with this "lumivale:" link.
    void linkReceived(const QString& link);
    // A later instance was started without a link: bring the window forward.
    void activationRequested();
    // A later instance was started with a link too long to hand over.
    void tooLongLinkReceived();

private:
    bool forward(const QString& link);
    void accept();

    QString socketPath_;
    QLocalServer server_;
};

} // namespace lumivale
