#pragma once

#include "catalog/PhotoCollection.h"
#include "controls/RefreshLater.h"
#include "model/FolderRow.h"
#include "model/LibraryScope.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QMimeData;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class FileManager;
class SidebarRow;

// The column that chooses what the grid shows (all photos, a folder, a collection) and manages the
// library's folders and collections. Everything it lists comes from the model; it keeps nothing but the
// rows it draws.
class LibrarySidebar : public QWidget {
    Q_OBJECT
public:
    explicit LibrarySidebar(AppModel& model, QWidget* parent = nullptr);

    // Where "Show in Files" goes; without one the item is left out.
    void setFileManager(FileManager* files);

    // ---- Rules ---------------------------------------------------------------------------------------------
    // 6 points plus 12 per level, at most 5 levels.
    static int leadingPadding(qint64 depth);
    static QString folderSymbol(const FolderRow& row);
    static QString folderHelp(const FolderRow& row);
    static bool isSelected(const LibraryScope& scope, const FolderRow& row);
    static bool isSelected(const LibraryScope& scope, const PhotoCollection& collection);
    static QString namingTitle(bool renaming);
    // The name alert's message for a new collection; none for a rename or without targets.
    static std::optional<QString> namingMessage(bool renaming, qsizetype targetCount);
    static QString removalTitle(const QString& folderName);
    static QString removalMessage(qint64 count);
    static QString noFoldersText();
    static QString noCollectionsText();
    // The photo ids in dropped text: one per line (LF, CRLF or CR), trimmed, blank lines, repeats and ids
    // the library does not hold left out, in the order given.
    static QStringList droppedIDs(const QString& text, const QSet<QString>& knownIDs);

    // ---- Actions (what the rows, headers and menus do) -------------------------------------------------------
    void addFolder();
    void newCollection();
    void renameCollection(const PhotoCollection& collection);
    void confirmRemoval(const FolderRow& row);
    void addTargetsTo(const QString& collectionID);
    // Adds the photos named in a drop to the collection; false when it names none of ours.
    bool dropPhotos(const QString& collectionID, const QMimeData* data);

    // The context menus, built when asked.
    std::unique_ptr<QMenu> folderMenu(const FolderRow& row);
    std::unique_ptr<QMenu> collectionMenu(const PhotoCollection& collection);

    // ---- For the tests -----------------------------------------------------------------------------------------
    SidebarRow* allPhotosRow() const { return allPhotos_; }
    SidebarRow* folderRow(const QString& path) const;
    SidebarRow* collectionRow(const QString& id) const;
    QAbstractButton* addFolderButton() const { return addFolder_; }
    QAbstractButton* addCollectionButton() const { return addCollection_; }
    QLabel* noFoldersLabel() const { return noFolders_; }
    QLabel* noCollectionsLabel() const { return noCollections_; }

private:
    void rebuild();
    void showScope();
    void addIDs(const QStringList& ids, const QString& collectionID);
    QWidget* header(const QString& title, const QString& help, QAbstractButton*& plus);

    AppModel& model_;
    FileManager* files_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    SidebarRow* allPhotos_ = nullptr;
    QAbstractButton* addFolder_ = nullptr;
    QAbstractButton* addCollection_ = nullptr;
    QLabel* noFolders_ = nullptr;
    QLabel* noCollections_ = nullptr;
    QWidget* folderBox_ = nullptr;
    QWidget* collectionBox_ = nullptr;
    QList<std::pair<FolderRow, SidebarRow*>> folderRows_;
    QList<std::pair<PhotoCollection, SidebarRow*>> collectionRows_;
    RefreshLater later_{this, [this] { rebuild(); }};
};

} // namespace lumivale
