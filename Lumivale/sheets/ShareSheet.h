#pragma once

#include "catalog/Photo.h"
#include "recipe/EditRecipe.h"
#include "sharing/ShareOptions.h"
#include "sharing/SharedAlbum.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

class Settings;

// The share sheet's state and rules: publishing the given photos as an album (share mode), or looking
// after the albums already shared (list mode, no photos). The view only shows these members and calls
// them. Network work runs on the pool; its results come back to the UI thread while the sheet lives, and
// are dropped once it is gone (a share under way then goes on, its result nowhere).
class ShareSheet : public QObject {
    Q_OBJECT
public:
    struct Services {
        Settings* settings = nullptr;                 // required: "shareBy", "shareFullSize"
        std::function<void(const QString&)> copyText;  // the clipboard; none: nothing is copied
        std::function<void(const QString&)> openURL;   // the browser; none: nothing opens
        QThreadPool* pool = nullptr;                   // none: the global pool
        QString temporaryFolder;                       // where publishing works; empty: the system's
    };

    ShareSheet(QList<Photo> photos, QHash<QString, EditRecipe> recipes, QString suggestedTitle, Services services,
               QObject* parent = nullptr);
    ~ShareSheet() override;

    bool shareMode() const { return !photos_.isEmpty(); }
    // False when the build has no sharing addresses: the sheet then only says so.
    static bool setUp();
    const QList<Photo>& photos() const { return photos_; }

    QString by() const;
    void setBy(const QString& by);
    bool fullSize() const;
    void setFullSize(bool on);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    bool signedIn() const { return signedIn_; }
    bool working() const { return working_; }
    const std::optional<ShareProgress>& progress() const { return progress_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<SharedAlbum>& created() const { return created_; }
    const std::vector<SharedAlbum>& albums() const { return albums_; }
    // Half-made albums of this account that a failed share could not delete: listed above the albums,
    // with only the button that takes them offline.
    const std::vector<SharedAlbum>& leftOnline() const { return leftOnline_; }
    bool isLeftOnline(const SharedAlbum& album) const;
    // Goes up each time albums() or leftOnline() change.
    quint64 listVersion() const { return listVersion_; }
    bool loadingAlbums() const { return loadingAlbums_; }
    const std::optional<SharedAlbum>& confirmRemove() const { return confirmRemove_; }
    void setConfirmRemove(const std::optional<SharedAlbum>& album);
    const std::optional<QString>& copiedID() const { return copiedID_; }

    // ---- Texts --------------------------------------------------------------------------------------------
    QString headerTitle() const;
    QString headerEmail() const;
    QString shareButtonTitle() const;
    bool showsShareButton() const;
    bool shareButtonEnabled() const;
    QString dismissTitle() const;
    QString onlineLine() const;
    QString leftOutLine() const;
    QString copyTitle(const SharedAlbum& album) const;
    static QString albumDetail(const SharedAlbum& album);
    static QString leftOnlineDetail(const SharedAlbum& album);
    // Said while the session lives only in memory (the keyring would not keep it).
    QString keyringNote() const;
    // In list mode the empty-list sentence, unless a list error stands in its place.
    bool showsNothingShared() const;
    static QString removeTitle(const SharedAlbum& album);

    // ---- Actions ------------------------------------------------------------------------------------------
    // Each time the sheet comes on screen.
    void shown();
    void signedInHere();
    void startSharing();
    void stopSharing();
    void refreshAlbums();
    void removeAlbum(const SharedAlbum& album);
    void copyLink(const SharedAlbum& album);
    void openAlbum(const SharedAlbum& album);
    void openAccountPage();

    // At quit: stops every share under way in this process and waits up to budgetMs for them to roll
    // back; past that, their rollbacks end at once (their albums kept as left online). True when all
    // ended within the budget.
    static bool endSharesAtQuit(int budgetMs);

Q_SIGNALS:
    void stateChanged();

private:
    template <class Work, class Then>
    void inBackground(Work work, Then then);
    void signedOut(const QString& why);
    void shareEnded(const std::optional<SharedAlbum>& album, const QString& error, bool cancelled, bool notSignedIn,
                    const QString& notRemovedID, const QString& notRemoved);
    void accountChanged();

    QList<Photo> photos_;
    QHash<QString, EditRecipe> recipes_;
    QString suggestedTitle_;
    Services services_;
    QString title_;
    bool signedIn_ = false;
    bool working_ = false;
    std::optional<ShareProgress> progress_;
    std::optional<QString> error_;
    std::optional<SharedAlbum> created_;
    int notArchived_ = 0; // published photos the created album's download-all file lacks
    std::vector<SharedAlbum> albums_;
    std::vector<SharedAlbum> leftOnline_;
    QString account_; // the user the shown albums belong to
    quint64 listVersion_ = 0;
    // The half-made album error_ says was left online, and what to say instead once a later try of the
    // list load has taken it offline.
    QString leftOnlineID_;
    QString onceOffline_;
    bool loadingAlbums_ = false;
    std::optional<SharedAlbum> confirmRemove_;
    std::optional<QString> copiedID_;
public:
    struct Running;

private:
    std::shared_ptr<Running> stop_;
    quint64 latestLoad_ = 0; // the newest list load started wins
};

} // namespace lumivale
