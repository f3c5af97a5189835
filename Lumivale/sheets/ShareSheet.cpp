/*
 * Runs the sharing sheet: signing in and out, uploading an album, and listing, removing and
 * opening the account's albums. Slow work goes through inBackground, which runs it on a thread
 * pool and brings the result back to the application's thread, where the sheet's fields are
 * changed and stateChanged is emitted. A share ends in shareEnded, and shares, removals and
 * sign-ins are followed by refreshAlbums. Each share also has a Running record of atomic flags,
 * through which the sheet or the quitting application can stop it.
 */
#include "sheets/ShareSheet.h"

#include "model/Settings.h"
#include "sharing/Account.h"
#include "sharing/AccountNotifier.h"
#include "sharing/AlbumSharer.h"
#include "sharing/ShareConfig.h"
#include "sharing/ShareError.h"
#include "sharing/TransferError.h"
#include "support/MediumDate.h"
#include "support/OneLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <mutex>
#include <thread>

namespace lumivale {
namespace {

// The names under which the choices are stored; changing one would lose sight of the value already
// saved.
const QString byKey = QStringLiteral("shareBy");
const QString fullSizeKey = QStringLiteral("shareFullSize");

// Spaces and tabs off both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text) {
    // A space, a tab, "Lake" and a space make 7 characters: start stops at 2, end at 6, and mid(2,
    // 4) gives "Lake". For blank text start reaches end, the second loop never runs, and the
    // result is empty.
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t'))) ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t'))) --end;
    return text.mid(start, end - start);
}

// What a list load or removal brings back.
struct Loaded {
    // No value means listAlbums threw; an empty vector means the account has no albums to list.
    // The follow-up in refreshAlbums tells the two apart.
    std::optional<std::vector<SharedAlbum>> albums;
    std::vector<SharedAlbum> leftOnline;
    std::optional<AccountProfile> profile;
    QString error;
    QString leftOut; // a sentence about albums the list left out
    bool notSignedIn = false;
};

// Identifies the account by user ID and email together, so a renewed token for the same user does
// not look like another account. No session gives an empty string.
QString accountOf(const std::optional<AccountSession>& session) { return session ? session->userID + session->email : QString(); }

} // namespace

// One share under way: the sheet's stop, the quit's abandon, and whether its work has ended.
struct ShareSheet::Running {
    // Atomic because the flags are written on one thread and read on another while the share runs.
    std::atomic<bool> stop{false};
    std::atomic<bool> abandon{false};
    std::atomic<bool> ended{false};
};

namespace {
std::mutex runningLock;
// Weak pointers, so this list does not keep a finished share's record alive; the sheet and the
// worker own it.
std::vector<std::weak_ptr<ShareSheet::Running>> runningShares; // guarded by runningLock
} // namespace

// Stops the running shares and blocks until they end or the time is up. With a budget of 5000 it
// waits up to 4000 ms after setting stop, then sets abandon and waits up to 1000 ms more. The
// shared pointers gathered first keep the flags valid throughout, even if a sheet is destroyed
// meanwhile.
bool ShareSheet::endSharesAtQuit(int budgetMs) {
    std::vector<std::shared_ptr<Running>> shares;
    {
        // The lock covers only the gathering; holding it through the waits would block a
        // startSharing for as long.
        std::lock_guard lock(runningLock);
        for (const auto& weak : runningShares)
            if (auto share = weak.lock(); share && !share->ended) shares.push_back(share);
        runningShares.clear();
    }
    const auto allEnded = [&shares] {
        return std::all_of(shares.begin(), shares.end(), [](const auto& share) { return share->ended.load(); });
    };
    const auto waitUntil = [&](qint64 ms) {
        QElapsedTimer clock;
        clock.start();
        while (!allEnded() && clock.elapsed() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (const auto& share : shares) share->stop = true;
    // Most of the budget for the rollbacks' own tries; then they end where they are.
    waitUntil(std::max(0, budgetMs - 1000));
    // Taken before abandon is set, so a share that ends only because it was abandoned still makes
    // the answer false.
    const bool inTime = allEnded();
    for (const auto& share : shares) share->abandon = true;
    waitUntil(1000);
    return inTime && allEnded();
}

ShareSheet::ShareSheet(QList<Photo> photos, QHash<QString, EditRecipe> recipes, QString suggestedTitle, Services services,
                       QObject* parent)
    : QObject(parent), photos_(std::move(photos)), recipes_(std::move(recipes)), suggestedTitle_(std::move(suggestedTitle)),
      services_(std::move(services)), signedIn_(setUp() && Account::isSignedIn()) {
    // Remembered so that accountChanged can tell a switch of account from a notice about the same
    // one.
    if (signedIn_) account_ = accountOf(Account::currentSession());
    connect(&AccountNotifier::instance(), &AccountNotifier::changed, this, &ShareSheet::accountChanged);
}

// Handles three cases while signed in: the session is gone, it belongs to another account, or it
// is the same one, which only redraws.
void ShareSheet::accountChanged() {
    // The sheet shows the one session there is: a sign-out or another account anywhere shows here too.
    const std::optional<AccountSession> session = setUp() ? Account::currentSession() : std::nullopt;
    if (!signedIn_) {
        Q_EMIT stateChanged();
        return; // a sign-in comes through the sheet's form
    }
    if (!session) {
        // What was said belonged to the session that ended; a reason of its own follows from the call
        // that ended it.
        signedIn_ = false;
        error_.reset();
        albums_.clear();
        leftOnline_.clear();
        ++listVersion_;
    } else if (accountOf(session) != account_) {
        account_ = accountOf(session);
        error_.reset();
        // The created album belongs to the earlier account, so it goes on a switch of account; the
        // sign-out branch above keeps it.
        created_.reset();
        albums_.clear();
        leftOnline_.clear();
        ++listVersion_;
        // Starting a new load also raises latestLoad_, so a list still on its way for the earlier
        // account is dropped when it arrives.
        refreshAlbums();
    }
    Q_EMIT stateChanged();
}

ShareSheet::~ShareSheet() = default;

bool ShareSheet::setUp() { return ShareConfig::isSetUp(); }

QString ShareSheet::by() const { return services_.settings->text(byKey).value_or(QString()); }
void ShareSheet::setBy(const QString& by) {
    services_.settings->setValue(byKey, by);
    Q_EMIT stateChanged();
}
bool ShareSheet::fullSize() const { return services_.settings->boolReading(fullSizeKey); }
void ShareSheet::setFullSize(bool on) {
    services_.settings->setValue(fullSizeKey, on);
    Q_EMIT stateChanged();
}

void ShareSheet::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    Q_EMIT stateChanged();
}

void ShareSheet::setConfirmRemove(const std::optional<SharedAlbum>& album) {
    confirmRemove_ = album;
    Q_EMIT stateChanged();
}

QString ShareSheet::headerTitle() const { return shareMode() ? tr("Share an album") : tr("Shared albums"); }

QString ShareSheet::headerEmail() const {
    if (!signedIn_) return {};
    const std::optional<AccountSession> session = Account::currentSession();
    return session ? session->email : QString();
}

QString ShareSheet::shareButtonTitle() const {
    return photos_.size() == 1 ? tr("Share 1 Photo") : tr("Share ") + QString::number(photos_.size()) + tr(" Photos");
}

// Each condition rules out one state: signed out, already shared, opened without photos, or a
// share under way.
bool ShareSheet::showsShareButton() const { return signedIn_ && !created_ && !photos_.isEmpty() && !working_; }

bool ShareSheet::shareButtonEnabled() const { return !trimmedSpacesAndTabs(title_).isEmpty(); }

QString ShareSheet::dismissTitle() const { return !created_ && shareMode() ? tr("Cancel") : tr("Done"); }

QString ShareSheet::onlineLine() const {
    if (!created_) return {};
    return created_->count == 1 ? tr("1 photo is online") : QString::number(created_->count) + tr(" photos are online");
}

// With 10 photos, 8 online and 1 missing from the archive it reads "2 couldn't be prepared and
// were left out. 1 couldn't go into the download-all file." Empty before a share has succeeded, or
// when nothing was left out.
QString ShareSheet::leftOutLine() const {
    if (!created_) return {};
    QStringList lines;
    if (created_->count < photos_.size())
        lines << QString::number(photos_.size() - created_->count) + tr(" couldn't be prepared and were left out.");
    if (notArchived_ > 0) lines << QString::number(notArchived_) + tr(" couldn't go into the download-all file.");
    return lines.join(QLatin1Char(' '));
}

// One ID is kept, so copying another album's link turns the earlier button back to "Copy Link".
QString ShareSheet::copyTitle(const SharedAlbum& album) const { return copiedID_ == album.id ? tr("Copied") : tr("Copy Link"); }

bool ShareSheet::isLeftOnline(const SharedAlbum& album) const {
    return std::any_of(leftOnline_.begin(), leftOnline_.end(), [&](const SharedAlbum& a) { return a.id == album.id; });
}

QString ShareSheet::leftOnlineDetail(const SharedAlbum& album) {
    return tr("Not taken offline · ") + mediumDate(album.created.toLocalTime().date());
}

QString ShareSheet::keyringNote() const {
    return signedIn_ && Account::sessionKeptInMemoryOnly() ? Account::keptInMemoryOnlyMessage() : QString();
}

bool ShareSheet::showsNothingShared() const {
    // Waits for loading to finish and for no error, since until then an empty list does not show
    // that the account is empty.
    return signedIn_ && !shareMode() && albums_.empty() && leftOnline_.empty() && !loadingAlbums_ && !error_;
}

QString ShareSheet::albumDetail(const SharedAlbum& album) {
    // A count below zero is none.
    const qint64 count = std::max<qint64>(0, album.count);
    // A count of -1 is shown as "0 photos", 1 as "1 photo", and the folder is added only when
    // there is one.
    QString text = (count == 1 ? tr("1 photo · ") : QString::number(count) + tr(" photos · ")) +
                   mediumDate(album.created.toLocalTime().date());
    if (!album.folder.isEmpty()) text += QStringLiteral(" · ") + album.folder;
    return text;
}

QString ShareSheet::removeTitle(const SharedAlbum& album) { return tr("Take “") + oneLineText(album.title) + tr("” offline?"); }

// Runs work on the pool and then hands its result to then on the application object's thread. The
// work must not touch the sheet, which may change or be destroyed meanwhile; it gets copies of
// what it needs. Anything it throws must be caught inside it, as nothing here does so.
template <class Work, class Then>
void ShareSheet::inBackground(Work work, Then then) {
    QPointer<ShareSheet> guard(this);
    QThreadPool* pool = services_.pool ? services_.pool : QThreadPool::globalInstance();
    pool->start([guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        // Posted to the application object, which outlives the sheet, and not to the sheet itself.
        // The guard is tested only on arrival, on the thread that owns the sheet, so the sheet
        // cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then = std::move(then), result = std::move(result)]() mutable {
                if (guard) then(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void ShareSheet::shown() {
    // Fills in the suggestion only when the title is empty, so showing the sheet again keeps a
    // typed title.
    if (title_.isEmpty()) title_ = suggestedTitle_;
    Q_EMIT stateChanged();
    refreshAlbums();
}

void ShareSheet::signedInHere() {
    // Every notice while signed in (a token renewed by the list load itself) reaches here too.
    if (signedIn_) return;
    signedIn_ = true;
    // Set together with signedIn_, so the next accountChanged compares with this account and does
    // not take it for a switch.
    account_ = accountOf(Account::currentSession());
    // Whatever sent the user to the sign-in form is over.
    error_.reset();
    Q_EMIT stateChanged();
    refreshAlbums();
}

// Starts one share at a time: working_ turns a second call away until shareEnded clears it.
// Photos, recipes and options are copied before the worker starts, so later edits in the sheet do
// not alter the share.
void ShareSheet::startSharing() {
    if (!setUp() || working_ || photos_.isEmpty()) return;
    std::vector<AlbumSharer::Item> items;
    // A photo with no entry in recipes_ is shared with a default recipe.
    for (const Photo& photo : photos_) items.push_back({photo, recipes_.value(photo.id, EditRecipe())});
    const ShareOptions options{trimmedSpacesAndTabs(title_), trimmedSpacesAndTabs(by()), fullSize()};
    working_ = true;
    error_.reset();
    progress_ = ShareProgress{0, int(photos_.size()), tr("Starting")};
    // A fresh record for each share; reusing the last one could start the new share with stop
    // already set.
    stop_ = std::make_shared<Running>();
    {
        std::lock_guard lock(runningLock);
        // Clears out records of finished shares here, so the list does not grow with each share.
        std::erase_if(runningShares, [](const auto& weak) { return weak.expired(); });
        runningShares.push_back(stop_);
    }
    Q_EMIT stateChanged();

    struct Result {
        std::optional<SharedAlbum> album;
        QString error;
        bool cancelled = false;
        bool notSignedIn = false;
        int notArchived = 0;
        QString notRemovedID, notRemoved;
    };
    QPointer<ShareSheet> guard(this);
    const QString temporary = services_.temporaryFolder;
    inBackground(
        [items = std::move(items), options, stop = stop_, guard, temporary] {
            Result result;
            const auto report = [guard](const ShareProgress& p) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, p] {
                        // Reports are queued, so one can arrive after the share has ended; the
                        // working_ test keeps it from changing progress_ then.
                        if (guard && guard->working_) {
                            guard->progress_ = p;
                            Q_EMIT guard->stateChanged();
                        }
                    },
                    Qt::QueuedConnection);
            };
            try {
                AlbumSharer::Services services;
                services.temporaryFolder = temporary;
                // These callbacks write into result by reference, which holds because result
                // outlives the call to share.
                services.notArchived = [&result](const QString&) { ++result.notArchived; };
                services.notRemoved = [&result](const QString& albumID, const QString& reason) {
                    result.notRemovedID = albumID;
                    result.notRemoved = reason;
                };
                services.abandon = &stop->abandon;
                result.album = AlbumSharer::share(items, options, report, &stop->stop, services);
            } catch (const TransferCancelled&) {
                result.cancelled = true;
            } catch (const AccountError& e) {
                result.notSignedIn = e.errorCase() == AccountError::Case::notSignedIn;
                result.error = e.sentence();
            } catch (const ShareError& e) {
                // Signed out meanwhile (elsewhere in the app): the same as a refused session.
                result.notSignedIn = e.errorCase() == ShareError::Case::notSetUp;
                result.error = QString::fromUtf8(e.what());
            } catch (const std::exception& e) {
                result.error = QString::fromUtf8(e.what());
            }
            // Set on the worker after success or any handled failure. Leaving it to the follow-up
            // would make endSharesAtQuit depend on an event loop that may not be turning while it
            // waits.
            stop->ended = true;
            return result;
        },
        [](ShareSheet& sheet, Result result) {
            // Stored before shareEnded emits stateChanged, so leftOutLine is already right when
            // the sheet redraws.
            sheet.notArchived_ = result.notArchived;
            sheet.shareEnded(result.album, result.error, result.cancelled, result.notSignedIn, result.notRemovedID, result.notRemoved);
        });
}

// Turns the outcome into what the sheet shows. An album wins over everything; then a stop, a
// failure that left an album online, a lost session, and any other error. Whichever it was,
// working_ is cleared and the list is loaded again.
void ShareSheet::shareEnded(const std::optional<SharedAlbum>& album, const QString& error, bool cancelled, bool notSignedIn,
                            const QString& notRemovedID, const QString& notRemoved) {
    // Kept with onceOffline_ for later: when a list load finds this album gone, refreshAlbums puts
    // the shorter sentence in place of the one about the half-made album.
    leftOnlineID_ = notSignedIn ? QString() : notRemovedID;
    onceOffline_ = cancelled ? tr("Stopped. Nothing was left online.") : error;
    // "Nothing was left online" only when the half-made album was deleted; otherwise what stayed is said
    // and listed, so it can be taken offline from the list.
    QString reason = notRemoved.trimmed();
    // "Server busy" becomes "Server busy." so the next sentence can follow it; an empty reason
    // stays empty.
    if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
    const QString leftOnline = tr("The half-made album couldn't be taken offline: ") + reason +
                               tr(" It's listed under “In your account” so you can remove it; Lumivale also tries again each time the list loads.");
    if (album) {
        created_ = album;
        // Needs created_ set first, because copyLink emits stateChanged itself.
        copyLink(*album);
    } else if (cancelled) {
        error_ = notRemoved.isEmpty() ? tr("Stopped. Nothing was left online.") : tr("Stopped. ") + leftOnline;
    } else if (!notRemoved.isEmpty() && !notSignedIn) {
        error_ = error + QLatin1Char(' ') + leftOnline;
    } else if (notSignedIn) {
        // This clears signedIn_, so the refreshAlbums at the end returns at once and the reason
        // stays on show.
        signedOut(error);
    } else {
        error_ = error;
    }
    working_ = false;
    Q_EMIT stateChanged();
    refreshAlbums();
}

// Emits nothing itself; both callers emit stateChanged once the rest of their fields are set.
void ShareSheet::signedOut(const QString& why) {
    // The sign-in form takes the sheet's place with the reason above it; the albums were the old session's.
    signedIn_ = false;
    error_ = why;
    albums_.clear();
    leftOnline_.clear();
    ++listVersion_;
}

// Only asks. The share goes on until it sees the flag, and working_ stays true until shareEnded
// reports the result.
void ShareSheet::stopSharing() {
    if (stop_) stop_->stop = true;
}

// Loads the album list and the albums left online in the background, and the profile when no "by"
// name is stored. Safe to call while another load runs, as only the latest one is applied.
void ShareSheet::refreshAlbums() {
    if (!signedIn_) return;
    loadingAlbums_ = true;
    // If load 3 is running and this makes 4, the result of 3 is ignored and loadingAlbums_ stays
    // true until 4 ends.
    const quint64 load = ++latestLoad_;
    // Read here and passed by value, so the worker need not touch the sheet or its settings.
    const bool wantProfile = by().isEmpty();
    Q_EMIT stateChanged();
    inBackground(
        [wantProfile] {
            Loaded loaded;
            try {
                loaded.albums = AlbumSharer::listAlbums(&loaded.leftOut);
                loaded.leftOnline = AlbumSharer::albumsLeftOnline();
                if (wantProfile) {
                    // The profile only suggests a name, so failing to fetch it must not turn a
                    // good list into an error.
                    try {
                        loaded.profile = Account::fetchProfile();
                    } catch (...) {
                    }
                }
            } catch (const AccountError& e) {
                loaded.notSignedIn = e.errorCase() == AccountError::Case::notSignedIn;
                loaded.error = e.sentence();
            } catch (const std::exception& e) {
                loaded.error = QString::fromUtf8(e.what());
            }
            return loaded;
        },
        [load](ShareSheet& sheet, Loaded loaded) {
            // An older load that ends after a newer one started changes nothing.
            if (load != sheet.latestLoad_) return;
            if (loaded.albums) {
                sheet.albums_ = std::move(*loaded.albums);
                sheet.leftOnline_ = std::move(loaded.leftOnline);
                ++sheet.listVersion_;
                // The list load tried the half-made album again and it is offline now: say so.
                if (!sheet.leftOnlineID_.isEmpty() &&
                    std::none_of(sheet.leftOnline_.begin(), sheet.leftOnline_.end(),
                                 [&](const SharedAlbum& a) { return a.id == sheet.leftOnlineID_; })) {
                    sheet.leftOnlineID_.clear();
                    // Only an error still on show is replaced; one already cleared does not come
                    // back.
                    if (sheet.error_) sheet.error_ = sheet.onceOffline_;
                }
                // Said where a list failure is said: under the list, after a sentence already there (the
                // left-online one) rather than in its place.
                if (!loaded.leftOut.isEmpty() && !sheet.shareMode()) {
                    // The contains test keeps repeated loads from adding the same sentence again
                    // and again.
                    if (!sheet.error_ || sheet.error_->isEmpty()) sheet.error_ = loaded.leftOut;
                    else if (!sheet.error_->contains(loaded.leftOut)) sheet.error_ = *sheet.error_ + QLatin1Char(' ') + loaded.leftOut;
                }
                // Asked again here because the user may have entered a name while the load ran,
                // and that one wins.
                if (loaded.profile && !loaded.profile->displayName.isEmpty() && sheet.by().isEmpty())
                    sheet.services_.settings->setValue(byKey, loaded.profile->displayName);
            } else if (loaded.notSignedIn) {
                sheet.signedOut(loaded.error);
            } else if (!sheet.shareMode()) {
                sheet.error_ = loaded.error;
            }
            sheet.loadingAlbums_ = false;
            Q_EMIT sheet.stateChanged();
        });
}

void ShareSheet::removeAlbum(const SharedAlbum& album) {
    // Decided before the work starts, since leftOnline_ belongs to the sheet and a list load may
    // replace it meanwhile.
    const bool leftOnline = isLeftOnline(album);
    inBackground(
        [album, leftOnline] {
            // An empty string stands for success. The lambda's return type is deduced, so each
            // return has to be a QString.
            try {
                if (leftOnline) AlbumSharer::removeLeftOnline(album);
                else AlbumSharer::deleteAlbum(album);
                return QString();
            } catch (const AccountError& e) {
                return e.sentence();
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
        },
        [album](ShareSheet& sheet, QString error) {
            // Only a failure writes error_; a success leaves a sentence already there.
            if (!error.isEmpty()) sheet.error_ = error;
            if (sheet.created_ && sheet.created_->id == album.id) sheet.created_.reset();
            Q_EMIT sheet.stateChanged();
            // Loaded again after a failure too, so the list shows what the account holds and not
            // what was hoped for.
            sheet.refreshAlbums();
        });
}

void ShareSheet::copyLink(const SharedAlbum& album) {
    // The function is optional; without one the button still changes to "Copied" through
    // copiedID_.
    if (services_.copyText) services_.copyText(album.pageURL());
    copiedID_ = album.id;
    Q_EMIT stateChanged();
}

void ShareSheet::openAlbum(const SharedAlbum& album) {
    if (services_.openURL) services_.openURL(album.pageURL());
}

void ShareSheet::openAccountPage() {
    // Does nothing unless sharing is set up, so the page address is not asked for without a
    // configuration.
    if (services_.openURL && setUp()) services_.openURL(Account::accountPageURL());
}

} // namespace lumivale
