// fakecloud: the stand-in sharing backend on this machine, for trying the app's sharing without the
// hosted services. Sign-in mails are printed instead of sent.
//   fakecloud [--port N] [--user email:password]... [--albums email:N] [--album email,id,count,title]...
//             [--fail "METHOD /path=STATUS[xTIMES]"]... [--slow "METHOD /path=SECONDS[xTIMES]"]... [--upload-url URL]
// --fail answers a route with the status (every time unless TIMES is given), --slow holds each matching
// request that many seconds before answering it as usual, --albums gives a user N live albums.
// Hostile answers, for trying the app's guards: --upload-url answers every upload with that address; --album
// puts a row as given into the user's albums (the user must be added first with --user).
#include "FakeCloud.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumivale::FakeCloud::Options options;
    QStringList users, seeds, albums;
    struct Scripted {
        QString route;
        lumivale::FakeCloud::Fault fault;
    };
    std::vector<Scripted> scripted;
    // "METHOD /path=VALUE[xTIMES]"; false when it doesn't read.
    const auto readScript = [&scripted](const QString& text, bool slow) {
        const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
        if (equals <= 0) return false;
        QString value = text.mid(equals + 1);
        lumivale::FakeCloud::Fault fault;
        fault.times = 1000000;
        const qsizetype x = value.indexOf(QLatin1Char('x'));
        bool ok = true;
        if (x >= 0) {
            fault.times = value.mid(x + 1).toInt(&ok);
            value.truncate(x);
            if (!ok || fault.times < 1) return false;
        }
        if (slow) {
            fault.delaySeconds = value.toDouble(&ok);
            fault.thenAnswer = true;
        } else {
            fault.status = value.toInt(&ok);
        }
        if (!ok) return false;
        scripted.push_back({text.left(equals), fault});
        return true;
    };
    lumivale::FakeCloud::Switches switches;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size()) options.port = args[++i].toInt();
        else if (args[i] == QLatin1String("--key") && i + 1 < args.size()) options.publishableKey = args[++i];
        else if (args[i] == QLatin1String("--user") && i + 1 < args.size()) users << args[++i];
        else if (args[i] == QLatin1String("--albums") && i + 1 < args.size() && args[i + 1].contains(QLatin1Char(':'))) seeds << args[++i];
        else if (args[i] == QLatin1String("--fail") && i + 1 < args.size() && readScript(args[i + 1], false)) ++i;
        else if (args[i] == QLatin1String("--slow") && i + 1 < args.size() && readScript(args[i + 1], true)) ++i;
        else if (args[i] == QLatin1String("--upload-url") && i + 1 < args.size()) switches.uploadURL = args[++i];
        else if (args[i] == QLatin1String("--album") && i + 1 < args.size() && args[i + 1].count(QLatin1Char(',')) >= 3) albums << args[++i];
        else {
            std::fprintf(stderr, "usage: fakecloud [--port N] [--key KEY] [--user email:password]... [--albums email:N]\n"
                                 "                 [--album email,id,count,title]... [--upload-url URL]\n"
                                 "                 [--fail \"METHOD /path=STATUS[xTIMES]\"]... [--slow \"METHOD /path=SECONDS[xTIMES]\"]...\n");
            return 2;
        }
    }
    try {
        lumivale::FakeCloud cloud(options);
        for (const QString& user : users) {
            const qsizetype colon = user.indexOf(QLatin1Char(':'));
            cloud.addUser(colon < 0 ? user : user.left(colon), colon < 0 ? QString() : user.mid(colon + 1));
        }
        for (const QString& seed : seeds) {
            const qsizetype colon = seed.lastIndexOf(QLatin1Char(':'));
            cloud.addAlbums(seed.left(colon), seed.mid(colon + 1).toInt());
        }
        for (const Scripted& s : scripted) cloud.fail(s.route, s.fault);
        cloud.setSwitches(switches);
        for (const QString& album : albums) {
            // The title is last and may hold commas; "\n" in it stands for a line break.
            const QStringList parts = album.split(QLatin1Char(','));
            lumivale::FakeCloud::AlbumRow row;
            row.id = parts[1];
            row.photoCount = parts[2].toLongLong();
            row.title = parts.mid(3).join(QLatin1Char(',')).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            cloud.addAlbum(parts[0], row);
        }
        std::printf("fakecloud listening on %s\n", cloud.baseURL().toUtf8().constData());
        std::fflush(stdout);
        std::size_t shown = 0;
        QTimer mail;
        QObject::connect(&mail, &QTimer::timeout, [&] {
            const auto outbox = cloud.outbox();
            for (; shown < outbox.size(); ++shown) {
                std::printf("mail to %s: code %s, link %s\n", outbox[shown].email.toUtf8().constData(),
                            outbox[shown].code.toUtf8().constData(), outbox[shown].link.toUtf8().constData());
            }
            std::fflush(stdout);
        });
        mail.start(200);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fakecloud: %s\n", e.what());
        return 1;
    }
}
