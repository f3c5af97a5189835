#pragma once

#include "catalog/Photo.h"
#include "recipe/EditRecipe.h"
#include "sharing/ShareOptions.h"
#include "sharing/SharedAlbum.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lumivale {

// Publishing photos as a web album, and the account's album list. Every call blocks and talks to the
// network: run it on a worker. A set stop flag ends the work with TransferCancelled.
namespace AlbumSharer {

struct Item {
    Photo photo;
    EditRecipe recipe;
};

using Progress = std::function<void(const ShareProgress&)>;

// What publishing reaches outside; tests replace parts.
struct Services {
    std::function<qint64(const QString& path)> fileSize; // none: the file's size on disk
    QString temporaryFolder;                            // empty: the system's
    // Told, on the publishing thread, of each published photo (by its name in the album) that the
    // download-all file lacks because it couldn't be put into the archive folder.
    std::function<void(const QString& name)> notArchived;
    // Told when a failed publishing could not delete its half-made album, with the reason. The album is
    // then kept in the left-online list (below) and tried again at every listing.
    std::function<void(const QString& albumID, const QString& reason)> notRemoved;
    // Set when even the rollback must end at once (the app is quitting and its time is up): the half-made
    // album goes to the left-online list without further tries.
    const std::atomic<bool>* abandon = nullptr;
};

inline constexpr qint64 archiveLimit = 419430400; // 400 MiB of photo files
inline constexpr int photosAtOnce = 3;
// The longest name of an album file, extension and number included: well below the 255 bytes a file
// system or a store takes for a name (slugs are ASCII, one byte a character).
inline constexpr qsizetype maxNameLength = 200;

// Renders every photo with its recipe, uploads its copies, the manifest and (for two or more photos) the
// download-all archive, and marks the album live. Photos that cannot be rendered are left out; any other
// failure deletes the half-made album and throws. Progress is called from one thread at a time.
SharedAlbum share(const std::vector<Item>& items, const ShareOptions& options, const Progress& progress,
                  const std::atomic<bool>* stop = nullptr, const Services& services = {});

// The live albums, newest first, after moving any legacy list into the account and trying again to delete
// the account's left-online albums. A row whose id is not of the album form (ServerValues::isAlbumID) is
// left out, and a count below 0 reads as 0. `notice`, when given, gets one sentence about the albums left
// out here or by the legacy list (empty if none).
std::vector<SharedAlbum> listAlbums(QString* notice = nullptr);
void deleteAlbum(const SharedAlbum& album);

// Albums a failed publishing could not delete (its row, perhaps some uploaded files): kept beside the
// catalog, by account, until a delete goes through. Only the signed-in account's own are listed or tried.
// An entry carries the album's id, title and when it was left (as `created`); never a token.
QString leftOnlineFilePath();
std::vector<SharedAlbum> albumsLeftOnline();
// Tries to delete each of the signed-in account's left-online albums once; those deleted (or that the
// site no longer knows) leave the list. Failures are not reported: the albums stay listed.
void retryLeftOnline();
// Deletes one left-online album now; throws as deleteAlbum does, and forgets it once it is gone.
void removeLeftOnline(const SharedAlbum& album);

// The list earlier versions kept beside the catalog. It names no account, so the account signed in when
// this version first finds it is taken as its writer (noteLegacyOwner, at start-up, before anyone can
// sign in); only that account adopts it. Albums the account refuses (another account's ids) are left out,
// the rest are sent once, and the file is deleted. Returns how many albums were left out.
QString legacyFilePath();
QString legacyOwnerPath();
// Records the stored session's user as the legacy list's writer, unless one is already recorded or there
// is no list; with no session (or no user id) the writer stays unknown and the list is never adopted.
void noteLegacyOwner();
int migrateLocalAlbums();

// Path to token for each granted (path, content type).
QHash<QString, QString> requestUploadTokens(const QString& albumID, const std::vector<std::pair<QString, QString>>& files,
                                            const std::atomic<bool>* stop = nullptr);
// PUTs the file to the blob store (up to three tries, waiting 2 then 4 seconds) and returns its public
// address.
QString uploadFile(const QString& file, const QString& blobPath, const QString& contentType, const QString& token,
                   int maxAgeSeconds, const std::atomic<bool>* stop = nullptr);
// 22 URL-safe characters from 16 random bytes.
QString newAlbumID();
std::optional<QSize> imagePixelSize(const QString& file);
// An uncompressed zip of the folder's files under their relative names, leaving out names that begin with
// "."; false on any failure (nothing is left at output then).
bool makeZip(const QString& folder, const QString& output);
// Every character that is not an ASCII letter, digit, ".", "_" or "-" becomes "-", and so does a "."
// that starts or ends the slug or follows another ".": a slug never holds ".." nor starts with a dot.
QString safeFileName(const QString& name);
// The album's photo names: slugs of the file names, unique without regard to case, with ".jpg", at most
// maxNameLength characters with their number.
QStringList photoNames(const std::vector<Item>& items);
// The download-all file's name: the title's slug ("Photos" for no title, "photo" for an empty slug)
// with ".zip", at most maxNameLength characters.
QString archiveName(const QString& title);

} // namespace AlbumSharer
} // namespace lumivale
