/*
 * Publishes photos as a web album: it inserts the album's row, renders and uploads the photos,
 * uploads an optional zip and the manifest, and sets the row live as the last request. An
 * ExportBatch renders and calls back for each photo; preparePhoto makes the smaller copies and
 * uploads them, while share gathers the results under reportLock. The manifest follows the photos
 * and the zip because it holds their addresses. Once the row is in, a failure goes through
 * rollBack, which tries to delete the album, clears the work folder and passes the failure on.
 */
#include "sharing/AlbumSharer.h"

#include "export/ExportBatch.h"
#include "render/Thumbnailer.h"
#include "sharing/Account.h"
#include "sharing/ShareConfig.h"
#include "sharing/ShareError.h"
#include "sharing/SharingClock.h"
#include "sharing/TransferError.h"
#include "sharing/WebCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace lumivale::AlbumSharer {

// Shared with the left-online list.
bool deletedOrGone(const QString& albumID, const std::atomic<bool>* stop);
void keepLeftOnline(const QString& albumID, const QString& title);

namespace {

const QString jpeg = QStringLiteral("image/jpeg");
// 365 days of 86400 seconds. Photos and the zip sit under a fresh album id, so they can be cached
// this long; the manifest gets 60 seconds.
constexpr int yearOfSeconds = 31536000;

// What one published photo adds to the manifest and the totals. Photos finish in any order, and
// index puts them back into the caller's.
struct Uploaded {
    int index = 0;
    QString name;
    int width = 0;
    int height = 0;
    QString thumb;
    QString web;
    std::optional<QString> full;
    // The copies uploaded for the photo: thumbnail, web and, if wanted, full size. zipBytes is
    // apart from it and stays 0 when the photo isn't in the archive folder.
    qint64 bytes = 0;
    qint64 zipBytes = 0;
    bool archived = false; // its main file is in the archive folder
};

// The file-style byte count shown on the album page ("12.3 MB"): decimal units.
QString byteCountText(qint64 bytes) {
    // The C locale keeps the text the same on every machine. 999 gives "999 bytes", 1500 rounds to
    // "2 KB" and 12345678 gives "12.3 MB".
    const QLocale c = QLocale::c();
    if (bytes < 1000) return bytes == 0 ? QStringLiteral("Zero KB") : c.toString(bytes) + QStringLiteral(" bytes");
    if (bytes < 1000 * 1000) return c.toString(qRound64(bytes / 1000.0)) + QStringLiteral(" KB");
    if (bytes < 1000LL * 1000 * 1000) return c.toString(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
    return c.toString(bytes / 1e9, 'f', 2) + QStringLiteral(" GB");
}

// A missing file counts as 0, so a sum of sizes can go on.
qint64 sizeOnDisk(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// A new private folder (0700) at path; refuses a path that already exists, so nothing made by another
// user can be passed off as ours.
void makePrivateFolder(const QString& path) {
    // mkdir checks and creates in one step; looking first and creating afterwards would leave a
    // gap in which someone else could make the folder.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw std::runtime_error(std::string("The work folder couldn't be made: ") + std::strerror(errno));
}

// Everything the photos of one publishing share; written only by the threads the comments name.
struct Publishing {
    // A reference to the caller's vector, which must outlive the batch. names runs parallel to it,
    // index by index.
    const std::vector<Item>& items;
    QStringList names;
    bool fullSize = false;
    QString work;
    QString zipFolder;
    QString albumFolder;
    QString albumID;
    std::function<qint64(const QString&)> fileSize;
    const std::atomic<bool>* stop = nullptr; // the owner's
    std::atomic<bool> abort{false};           // the owner's stop, or a photo's failure

    // Both flags are read because share turns the owner's stop into abort only when its wait
    // wakes, up to 50 ms later.
    bool stopping() const { return abort.load() || (stop && stop->load()); }
};

// An exception_ptr shows its type only by being thrown again. It must not be null, so callers test
// that first.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransferCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Renders' follow-up for one photo: copies, tokens, uploads, then its main file into the archive folder.
// None when a copy cannot be made (the photo is left out); throws for everything after the token request.
std::optional<Uploaded> preparePhoto(Publishing& p, const ExportOutcome& outcome) {
    const int index = int(outcome.index);
    if (!outcome.path) return std::nullopt;
    // The same name that share gives the render job as its output; the two must change together.
    const QString main = p.work + QStringLiteral("/%1-main.jpg").arg(index);
    // Without full size the main file is already rendered at web size, so web and main are one
    // file. The clean-up further down depends on this.
    QString web = main;
    if (p.fullSize) {
        web = p.work + QStringLiteral("/%1-web.jpg").arg(index);
        if (!WebCopy::write(main, web, 2560, 0.86)) return std::nullopt;
    }
    const QString thumb = p.work + QStringLiteral("/%1-thumb.jpg").arg(index);
    {
        // The inner block frees the decoded thumbnail before the uploads, which can take long.
        const std::optional<Image> small = Thumbnailer::downsampledImage(web, 720, true);
        if (!small || !Thumbnailer::writeJPEG(*small, thumb, 0.8)) return std::nullopt;
    }
    // The manifest's width and height are those of the web copy, also when a full-size file is
    // published.
    const std::optional<QSize> size = imagePixelSize(web);
    if (!size) return std::nullopt;
    if (p.stopping()) throw TransferCancelled();

    const QString name = p.names[index];
    const QString thumbPath = p.albumFolder + QStringLiteral("/t/") + name;
    const QString webPath = p.albumFolder + QStringLiteral("/w/") + name;
    const QString fullPath = p.albumFolder + QStringLiteral("/f/") + name;
    std::vector<std::pair<QString, QString>> wanted = {{thumbPath, jpeg}, {webPath, jpeg}};
    if (p.fullSize) wanted.emplace_back(fullPath, jpeg);
    const QHash<QString, QString> tokens = requestUploadTokens(p.albumID, wanted, p.stop);
    // Every path must have its token before the first upload starts; one missing token fails the
    // photo, and with it the album.
    for (const auto& [path, type] : wanted) {
        if (!tokens.contains(path)) throw ShareError::uploadFailed(QStringLiteral("The server didn't grant upload permission."));
    }

    // Up to three uploads at once; a failure stops the others, and the first failure found (full size,
    // then thumbnail, then web) is the photo's.
    struct Upload {
        QString file, path, url;
        std::exception_ptr error;
        std::thread thread;
    };
    // The uploads watch this flag and not the owner's, so that one failed upload can stop its two
    // siblings directly.
    std::atomic<bool> photoStop{false};
    std::atomic<int> running{0};
    std::vector<Upload> uploads;
    uploads.reserve(3);
    // The order matters twice: it decides which failure is reported first, and the results are
    // read back by position.
    if (p.fullSize) uploads.push_back({main, fullPath, {}, {}, {}});
    uploads.push_back({thumb, thumbPath, {}, {}, {}});
    uploads.push_back({web, webPath, {}, {}, {}});
    running = int(uploads.size());
    // The threads hold references into uploads, so the vector must be complete before the first
    // one starts: growing it could move the elements.
    for (Upload& u : uploads) {
        u.thread = std::thread([&u, &tokens, &photoStop, &running] {
            // Everything is caught and kept, since an exception that leaves a thread's function
            // ends the program.
            try {
                u.url = uploadFile(u.file, u.path, jpeg, tokens.value(u.path), yearOfSeconds, &photoStop);
            } catch (...) {
                u.error = std::current_exception();
                photoStop = true;
            }
            --running;
        });
    }
    // Passes the owner's stop or another photo's failure on to the uploads, looking every 20 ms.
    while (running.load() > 0) {
        if (p.stopping()) photoStop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // All threads are joined before anything below can throw: destroying a thread that is still
    // joinable ends the program.
    for (Upload& u : uploads) u.thread.join();
    // A failure stops the photo's other uploads; their stops are not the failure.
    for (Upload& u : uploads) {
        if (u.error && !isCancellation(u.error)) std::rethrow_exception(u.error);
    }
    // Only cancellations are left by now, so the photo was stopped from outside and passes that
    // on.
    for (Upload& u : uploads) {
        if (u.error) std::rethrow_exception(u.error);
    }

    Uploaded result;
    result.index = index;
    result.name = name;
    result.width = size->width();
    result.height = size->height();
    // With full size the order is full 0, thumb 1, web 2; without it, thumb 0 and web 1.
    result.thumb = uploads[p.fullSize ? 1 : 0].url;
    result.web = uploads[p.fullSize ? 2 : 1].url;
    if (p.fullSize) result.full = uploads[0].url;
    // Measured before the files are moved or removed below, while these paths still exist.
    result.bytes = p.fileSize(thumb) + p.fileSize(web) + (p.fullSize ? p.fileSize(main) : 0);
    const QString archived = p.zipFolder + QLatin1Char('/') + name;
    // Moved and not copied, so the archive folder takes no second share of the disk. The photo
    // names are unique, so no file is in the way, and makeZip later stores each file under this
    // name.
    const bool moved = QFile::rename(main, archived);
    // When web is the main file it has just gone into the archive folder and must not be removed.
    if (web != main) QFile::remove(web);
    QFile::remove(thumb);
    result.zipBytes = moved ? p.fileSize(archived) : 0;
    result.archived = moved;
    return result;
}

// The album's own failures after its row exists: delete it (three tries, waiting 1 and then 2 seconds),
// clear the work folder, then pass the failure on. An album that can't be deleted is said and kept in the
// left-online list, so it is not passed off as never made.
[[noreturn]] void rollBack(const QString& albumID, const QString& title, const QString& work, const Services& services,
                           std::exception_ptr failure) {
    // Empty means that the last try went through. The waits and requests here follow
    // services.abandon and not the owner's stop, which may be the very cause of the rollback and
    // would end the deletion at once.
    QString reason;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            // The first try runs at once; attempts 1 and 2 give waits of 1 and 2 seconds.
            if (attempt > 0) SharingClock::sleep(attempt, services.abandon);
            if (deletedOrGone(albumID, services.abandon)) {
                // An earlier try may have left a reason, and it must not make a deleted album look
                // left online.
                reason.clear();
                break;
            }
        } catch (const TransferCancelled&) {
            // A real failure from an earlier try says more than the quitting, so it is kept.
            if (reason.isEmpty()) reason = QStringLiteral("Lumivale was quitting.");
            break;
        } catch (const AccountError& e) {
            reason = e.sentence();
            // Signed out: no later try can do better.
            if (e.errorCase() == AccountError::Case::notSignedIn) break;
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    if (!reason.isEmpty()) {
        keepLeftOnline(albumID, title);
        if (services.notRemoved) services.notRemoved(albumID, reason);
    }
    QDir(work).removeRecursively();
    std::rethrow_exception(failure);
}

// The slug cut to room characters, ending in no dot (an extension follows).
QString capped(const QString& slug, qsizetype room) {
    // "a.b" cut to 2 characters is "a." and becomes "a-": the dot is replaced and not dropped, so
    // the length still fits the room.
    QString cut = slug.left(room);
    if (cut.endsWith(QLatin1Char('.'))) cut.back() = QLatin1Char('-');
    return cut;
}

QJsonObject photoObject(const Uploaded& u) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), u.name);
    o.insert(QStringLiteral("w"), u.width);
    o.insert(QStringLiteral("h"), u.height);
    o.insert(QStringLiteral("thumb"), u.thumb);
    o.insert(QStringLiteral("web"), u.web);
    // The key is missing, not empty, when the album has no full-size files.
    if (u.full) o.insert(QStringLiteral("full"), *u.full);
    return o;
}

} // namespace

QStringList photoNames(const std::vector<Item>& items) {
    // Holds lower-case names: "IMG" and "img" would collide in a folder on a disk that ignores
    // case, such as the unpacked zip.
    QSet<QString> taken;
    QStringList names;
    for (const Item& item : items) {
        QString path = item.photo.path;
        // Copies of a photo share one file and differ by this suffix. "/p/a.jpg" and
        // "/p/a.jpg#copy-2" both give the base "a", and so the names "a.jpg" and "a-2.jpg".
        const qsizetype copy = path.indexOf(QLatin1String("#copy-"));
        if (copy >= 0) path.truncate(copy);
        QString base = safeFileName(QFileInfo(path).completeBaseName());
        if (base.isEmpty()) base = QStringLiteral("photo");
        const qsizetype room = maxNameLength - 4; // ".jpg"
        QString name = capped(base, room);
        // Each try starts from the base again, so the third is "a-3" and not "a-2-3". The base is
        // cut anew to make space: with "-2" it keeps 194 of the 196 characters.
        for (int n = 2; taken.contains(name.toLower()); ++n) {
            const QString number = QStringLiteral("-%1").arg(n);
            name = capped(base, room - number.size()) + number;
        }
        taken.insert(name.toLower());
        names << name + QStringLiteral(".jpg");
    }
    return names;
}

QString archiveName(const QString& title) {
    QString slug = safeFileName(title.isEmpty() ? QStringLiteral("Photos") : title);
    if (slug.isEmpty()) slug = QStringLiteral("photo");
    // 196 characters of slug and the 4 of ".zip" make maxNameLength.
    return capped(slug, maxNameLength - 4) + QStringLiteral(".zip");
}

SharedAlbum share(const std::vector<Item>& items, const ShareOptions& options, const Progress& reportTo,
                  const std::atomic<bool>* stop, const Services& services) {
    // A caller that doesn't follow the progress passes none.
    const Progress progress = reportTo ? reportTo : [](const ShareProgress&) {};
    // Both checks come before anything is made on disk or online, so a refusal here needs no
    // clean-up.
    if (!ShareConfig::isSetUp()) throw AccountError::server(ShareConfig::notSetUpMessage);
    if (!Account::isSignedIn()) throw ShareError::notSetUp();
    // Made here and not by the server, so the paths are known beforehand and a rollback can name
    // the album even if the insert's answer never came.
    const QString albumID = newAlbumID();
    const QString albumFolder = QStringLiteral("albums/") + albumID;
    const QString temporary = services.temporaryFolder.isEmpty() ? QDir::tempPath() : services.temporaryFolder;
    const QString work = temporary + QStringLiteral("/lumivale-share-") + albumID;
    makePrivateFolder(work);
    const QString zipFolder = work + QStringLiteral("/zip");
    if (!QDir().mkdir(zipFolder)) {
        QDir(work).removeRecursively();
        throw std::runtime_error("The work folder couldn't be made.");
    }

    try {
        QJsonObject row;
        row.insert(QStringLiteral("id"), albumID);
        row.insert(QStringLiteral("title"), options.title);
        row.insert(QStringLiteral("by_name"), options.by);
        (void)Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums"), QJsonValue(row), std::nullopt, stop);
    } catch (const TransferCancelled&) {
        // Stopped while the insert was under way: the backend may have made the row all the same.
        rollBack(albumID, options.title, work, services, std::current_exception());
    } catch (...) {
        QDir(work).removeRecursively();
        throw;
    }

    // From here on the row exists, so whatever is thrown inside ends in rollBack.
    try {
        const int n = int(items.size());
        // Filled by position: the values must stay in the order of Publishing's fields. abort is
        // left at its default.
        Publishing p{items, photoNames(items), options.includeFullSize, work, zipFolder, albumFolder, albumID,
                     services.fileSize ? services.fileSize : sizeOnDisk, stop};
        std::mutex reportLock; // progress, results and the first failure
        std::condition_variable finished;
        // Counts photos dealt with, including those left out, so it can end higher than the size
        // of results.
        int done = 0;
        std::vector<Uploaded> results;
        std::exception_ptr failure;
        progress({0, n, QStringLiteral("Preparing ") + (n == 1 ? QStringLiteral("the photo") : QStringLiteral("the first photos"))});

        ExportSettings settings;
        settings.format = ExportFormat::jpeg;
        // Without full size the main file doubles as the web copy, so it gets the 2560 long edge
        // and 0.86 quality that preparePhoto otherwise gives WebCopy.
        settings.quality = options.includeFullSize ? 0.92 : 0.86;
        if (!options.includeFullSize) settings.longEdge = 2560;
        settings.metadata = ExportMetadata::noLocation;
        settings.sharpening = options.includeFullSize ? OutputSharpening::off : OutputSharpening::standard;
        std::vector<ExportJob> jobs;
        for (int i = 0; i < n; ++i) {
            ExportJob job;
            job.source = items[std::size_t(i)].photo.path;
            // The renderer needs the real file, so the copy suffix is cut here as in photoNames;
            // the recipe is what tells copies apart.
            const qsizetype copy = job.source.indexOf(QLatin1String("#copy-"));
            if (copy >= 0) job.source.truncate(copy);
            job.recipe = items[std::size_t(i)].recipe;
            job.settings = settings;
            job.file = work + QStringLiteral("/%1-main.jpg").arg(i);
            job.pixelCount = items[std::size_t(i)].photo.pixelWidth * items[std::size_t(i)].photo.pixelHeight;
            jobs.push_back(std::move(job));
        }
        // The callback is built before the batch exists, so it reaches the batch through this
        // pointer, which is set before start.
        ExportBatch* running = nullptr;
        ExportBatch batch(
            std::move(jobs),
            [&](const ExportOutcome& outcome) {
                if (p.stopping()) return;
                try {
                    std::optional<Uploaded> uploaded = preparePhoto(p, outcome);
                    std::lock_guard lock(reportLock);
                    // Checked again under the lock: once a failure is noted, no later photo adds a
                    // result or reports progress.
                    if (p.abort) return;
                    // A photo that is left out counts as well; otherwise the wait below would
                    // never reach n.
                    ++done;
                    if (uploaded) results.push_back(std::move(*uploaded));
                    progress({done, n, QStringLiteral("%1 of %2 uploaded").arg(done).arg(n)});
                } catch (...) {
                    std::lock_guard lock(reportLock);
                    // A photo stopped because another failed does not hide that failure.
                    if (!failure || (isCancellation(failure) && !(stop && stop->load()))) failure = std::current_exception();
                    // abort ends the other photos' uploads and the wait below; abandon ends the
                    // renders.
                    p.abort = true;
                    running->abandon();
                }
                finished.notify_all();
            },
            ExportBatch::Limits{photosAtOnce, 0});
        running = &batch;
        batch.start();
        {
            std::unique_lock lock(reportLock);
            while (done < n && !p.abort) {
                // Nobody signals the owner's stop flag, so the wait wakes at least every 50 ms to
                // look at it.
                finished.wait_for(lock, std::chrono::milliseconds(50));
                if (stop && stop->load() && !p.abort) {
                    // abort was seen unset under the lock, so no photo's failure is overwritten
                    // here.
                    failure = std::make_exception_ptr(TransferCancelled());
                    p.abort = true;
                    // The renders under way end at their next step rather than run to the end.
                    batch.abandon();
                }
            }
        }
        // The callback uses this block's variables by reference, so the batch must be over before
        // the block is left by a throw, and before results is read without the lock.
        batch.stop();
        batch.wait();
        if (failure) std::rethrow_exception(failure);

        std::sort(results.begin(), results.end(), [](const Uploaded& a, const Uploaded& b) { return a.index < b.index; });
        QJsonArray photos;
        qint64 totalBytes = 0, archiveBytes = 0;
        for (const Uploaded& u : results) {
            photos.append(photoObject(u));
            totalBytes += u.bytes;
            archiveBytes += u.zipBytes;
        }
        // Reached when every photo was left out, or none was given. It must come before front(),
        // which needs at least one result.
        if (results.empty()) throw ShareError::nothingToShare();
        const QString cover = results.front().web;

        QJsonObject manifest;
        manifest.insert(QStringLiteral("version"), 1);
        manifest.insert(QStringLiteral("id"), albumID);
        manifest.insert(QStringLiteral("title"), options.title);
        manifest.insert(QStringLiteral("photos"), photos);
        manifest.insert(QStringLiteral("created"), SharingClock::now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        if (!options.by.isEmpty()) manifest.insert(QStringLiteral("by"), options.by);

        const QString archivePath = albumFolder + QLatin1Char('/') + archiveName(options.title);
        const QString manifestPath = albumFolder + QStringLiteral("/manifest.json");
        // The limit applies to the summed photo files, not to the zip itself; a sum of exactly
        // archiveLimit still gets one. A single photo gets none.
        const bool archiveWanted = results.size() >= 2 && archiveBytes <= archiveLimit;
        std::vector<std::pair<QString, QString>> files = {{manifestPath, QStringLiteral("application/json")}};
        if (archiveWanted) files.emplace_back(archivePath, QStringLiteral("application/zip"));
        const QHash<QString, QString> tokens = requestUploadTokens(albumID, files, stop);

        // The zip is optional: without its token, or if makeZip fails, the album is published
        // without it. A failed upload of a finished zip still throws and undoes the album.
        if (archiveWanted && tokens.contains(archivePath)) {
            if (stop && stop->load()) throw TransferCancelled();
            progress({n, n, QStringLiteral("Making the download-all file")});
            const QString archive = work + QStringLiteral("/album.zip");
            if (makeZip(zipFolder, archive)) {
                const QString url = uploadFile(archive, archivePath, QStringLiteral("application/zip"), tokens.value(archivePath),
                                               yearOfSeconds, stop);
                manifest.insert(QStringLiteral("zip"), url);
                // The size shown is that of the photos inside, without the zip's own headers.
                manifest.insert(QStringLiteral("zipSize"), byteCountText(archiveBytes));
                totalBytes += archiveBytes;
                // The archive offers "all photos": one it lacks is said, not passed over.
                for (const Uploaded& u : results) {
                    if (!u.archived && services.notArchived) services.notArchived(u.name);
                }
            }
        }

        progress({n, n, QStringLiteral("Finishing")});
        if (!tokens.contains(manifestPath)) throw ShareError::uploadFailed(QStringLiteral("The server didn't grant upload permission."));
        const QString manifestFile = work + QStringLiteral("/manifest.json");
        // The file appears under its name only at commit, so the commit must succeed before the
        // upload reads it.
        QSaveFile out(manifestFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact)) < 0 || !out.commit())
            throw std::runtime_error("The album's list of photos couldn't be written.");
        (void)uploadFile(manifestFile, manifestPath, QStringLiteral("application/json"), tokens.value(manifestPath), 60, stop);

        // The last request, because listAlbums asks only for rows with the status "live": until
        // this goes through, the unfinished album stays out of the list.
        QJsonObject live;
        live.insert(QStringLiteral("status"), QStringLiteral("live"));
        live.insert(QStringLiteral("photo_count"), qint64(results.size()));
        // The photos' uploaded copies plus, if a zip went up, the photo bytes inside it.
        live.insert(QStringLiteral("bytes"), totalBytes);
        live.insert(QStringLiteral("cover_url"), cover);
        (void)Account::restRequest(QStringLiteral("PATCH"), QStringLiteral("lv_albums?id=eq.") + albumID, QJsonValue(live), std::nullopt, stop);

        // Everything is online by now, so the renders, the archive folder and the zip can go.
        QDir(work).removeRecursively();
        SharedAlbum album;
        album.id = albumID;
        album.title = options.title;
        album.created = SharingClock::now();
        album.count = qint64(results.size());
        album.coverURL = cover;
        return album;
    } catch (...) {
        // rollBack doesn't return: it throws the failure again, so share needs no return value
        // here. A stop during the last request ends here too, and the album is then deleted even
        // if it had just gone live.
        rollBack(albumID, options.title, work, services, std::current_exception());
    }
}

} // namespace lumivale::AlbumSharer
