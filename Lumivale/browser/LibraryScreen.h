#pragma once

#include "catalog/Photo.h"
#include "imaging/BufferPool.h"
#include "model/LibraryScope.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace lumivale {

class AppModel;
class FileManager;
class FilterBar;
class LibrarySidebar;
class LibraryToolbar;
class MarksBar;
class PhotoGrid;

// What the main window shows in library mode: the toolbar, the sidebar, the filter bar, the offline banner,
// the grid (or the empty or no-match state) and the marks bar. It keeps only the name typed into the
// new-collection alert; everything else is the model's, and every action is a model call.
class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    LibraryScreen(AppModel& model, FileManager* fileManager, QWidget* parent = nullptr);
    ~LibraryScreen() override;

    // "240 photos", "12 of 240 photos", or empty without photos.
    static QString subtitle(qsizetype visible, qsizetype total);
    // The scope's title once the library holds photos, else the product name.
    static QString title(const QString& scopeTitle, qint64 totalPhotos, bool photosEmpty);
    // Both in one line, as the window shows them: "<title> — <subtitle>".
    static QString windowTitle(const QString& title, const QString& subtitle);
    // The empty state's title for a scope.
    static QString emptyTitle(const LibraryScope& scope);
    // The photo the arrow keys move the focus to: step -1 or +1 from the focused photo (from the first when
    // none is focused), held at the ends; none for an empty list.
    static std::optional<QString> focusStep(const QList<Photo>& visible, const std::optional<QString>& focused, int step);

    // Left and Right: the focus moves and becomes the selection alone.
    void focusPrevious();
    void focusNext();

    PhotoGrid& grid() const { return *grid_; }
    LibraryToolbar& toolbar() const { return *toolbar_; }
    QString currentWindowTitle() const { return windowTitle_; }
    QDialog* newCollectionAlert() const { return alert_; }
    const QString& newCollectionName() const { return newCollectionName_; }

    void setFileManager(FileManager* fileManager);

    LibrarySidebar& sidebar() const { return *sidebar_; }
    FilterBar& filterBar() const { return *filterBar_; }
    MarksBar& marksBar() const { return *marksBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void refreshBanner();
    void refreshEmptyState();
    void syncAlert();
    void saveNewCollection();
    void cancelNewCollection();
    void moveFocus(int step);
    QWidget* makeEmptyState();
    QWidget* makeNoMatch();
    QWidget* makeBanner();

    AppModel& model_;
    FileManager* fileManager_;
    LibraryToolbar* toolbar_ = nullptr;
    PhotoGrid* grid_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    LibrarySidebar* sidebar_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    FilterBar* filterBar_ = nullptr;
    QWidget* filterDivider_ = nullptr;
    MarksBar* marksBar_ = nullptr;
    QWidget* marksDivider_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QWidget* locateHost_ = nullptr;
    QStackedWidget* main_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* emptyReading_ = nullptr;
    QWidget* emptyIdle_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QWidget* noMatch_ = nullptr;
    QString windowTitle_;
    QString newCollectionName_;
    QPointer<QDialog> alert_;
    QLineEdit* alertField_ = nullptr;
    bool refreshScheduled_ = false;
    // Thumbnails' decode and resample buffers are reused while the screen is shown.
    std::optional<imaging::BufferPool::Hold> bufferHold_;
};

} // namespace lumivale
