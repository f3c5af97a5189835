/*
 * Draws a scrolling column of rows for the whole library, its folders and its collections, and
 * turns clicks, menus and drops into model calls. The actions don't touch the rows themselves: the
 * model's signals bring the result back. A changed list or total goes through later_ to rebuild,
 * which makes the folder and collection rows anew, while a changed scope goes to showScope, which
 * only moves the selection mark. Both work on folderRows_ and collectionRows_, which pair the data
 * of a row with its widget. The constructor has to create the fixed row, the notes and the boxes
 * before the first run, because rebuild uses them unchecked.
 */
#include "browser/LibrarySidebar.h"

#include "browser/SidebarRow.h"
#include "controls/Icons.h"
#include "controls/PlainToolTip.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/Dialogs.h"
#include "model/FileManager.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

constexpr int sidebarWidth = 216;

// Opens the menu without waiting in it: what it starts may rebuild the rows, the one clicked included.
void popUp(std::unique_ptr<QMenu> menu, const QPoint& at) {
    // popup returns at once, so the unique_ptr has to let go first, or the menu would be destroyed
    // while still on screen. From then on WA_DeleteOnClose ends its life; without it, closed menus
    // would pile up as children of the sidebar.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(at);
}

// Keeps the photos' order. An empty list gives an empty result, which addIDs drops but
// newCollection still passes on, so a collection can be asked for without photos.
QStringList idsOf(const QList<Photo>& photos) {
    QStringList ids;
    ids.reserve(photos.size());
    for (const Photo& photo : photos) ids.append(photo.id);
    return ids;
}

// Returned without a parent; the layout it is added to gives it one. The side margins of 6 match
// the padding of a row at depth 0, so notes and rows share a left edge.
QLabel* emptyText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::captionFont());
    label->setContentsMargins(6, 0, 6, 0);
    Theme::setTextColour(label, Theme::tertiaryText());
    return label;
}

// A box of rows, 2 points apart, that can be emptied and filled again.
QWidget* rowBox() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return box;
}

} // namespace

// ---- Rules -------------------------------------------------------------------------------------------------------

int LibrarySidebar::leadingPadding(qint64 depth) { return 6 + 12 * int(std::clamp<qint64>(depth, 0, 5)); }

// Missing is tested first, so a root folder that can't be found gets the question mark and not the
// filled folder.
QString LibrarySidebar::folderSymbol(const FolderRow& row) {
    if (row.missing) return QStringLiteral("questionmark.folder");
    return row.isRoot ? QStringLiteral("folder.fill") : QStringLiteral("folder");
}

// For a missing folder the advice takes the place of the path. It names a menu entry that
// folderMenu builds, so the two wordings have to change together.
QString LibrarySidebar::folderHelp(const FolderRow& row) {
    if (row.missing)
        return QStringLiteral("This folder isn't where it was. Is its drive connected? If it was moved or renamed, "
                              "right-click and choose Locate Folder.");
    return row.path;
}

// The path has to match exactly: showing a subfolder doesn't mark its parent. The kind is checked
// as well because value holds a path for one kind of scope and an id for another.
bool LibrarySidebar::isSelected(const LibraryScope& scope, const FolderRow& row) {
    return scope.isFolder() && scope.value == row.path;
}

bool LibrarySidebar::isSelected(const LibraryScope& scope, const PhotoCollection& collection) {
    return scope.isCollection() && scope.value == collection.id;
}

QString LibrarySidebar::namingTitle(bool renaming) {
    return renaming ? QStringLiteral("Rename collection") : QStringLiteral("New collection");
}

// Zero or fewer targets give no message, 1 gives the singular sentence, and 5 gives "The 5
// selected photos go into it." A rename gives none whatever the count, since it adds no photos.
std::optional<QString> LibrarySidebar::namingMessage(bool renaming, qsizetype targetCount) {
    if (renaming || targetCount < 1) return std::nullopt;
    if (targetCount == 1) return QStringLiteral("The selected photo goes into it.");
    return QStringLiteral("The %1 selected photos go into it.").arg(targetCount);
}

QString LibrarySidebar::removalTitle(const QString& folderName) {
    return QStringLiteral("Remove \u201C") + folderName + QStringLiteral("\u201D from Lumivale?");
}

// Only a count of exactly 1 takes the singular wording; 12 reads "these 12 photos".
QString LibrarySidebar::removalMessage(qint64 count) {
    if (count == 1)
        return QStringLiteral("The files stay exactly where they are. The edits, stars and flags Lumivale holds for "
                              "this 1 photo are forgotten, and that can't be undone.");
    return QStringLiteral("The files stay exactly where they are. The edits, stars and flags Lumivale holds for "
                          "these %1 photos are forgotten, and that can't be undone.")
        .arg(count);
}

QString LibrarySidebar::noFoldersText() {
    return QStringLiteral("Open a folder to start. Every folder you open is listed here.");
}

QString LibrarySidebar::noCollectionsText() {
    return QStringLiteral("Collections gather photos from any folders: a portfolio, a client's picks.");
}

QStringList LibrarySidebar::droppedIDs(const QString& text, const QSet<QString>& knownIDs) {
    // Text from elsewhere may end its lines with CR LF or hold things that are not our ids; one unknown id
    // would make the catalog refuse the whole addition.
    QStringList ids;
    // The set answers whether an id was already taken, while the list keeps the order of first
    // appearance.
    QSet<QString> seen;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // For "a\r\nb" (size 4) the pieces are "a" at 0, an empty one between CR and LF at 2, and "b"
    // at 3; start then becomes 5 and the loop ends. The empty piece is dropped below, which is how
    // CR LF counts as one line break. Empty text makes one pass and yields nothing.
    while (start <= size) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r') ++end;
        const QString id = text.mid(start, end - start).trimmed();
        if (!id.isEmpty() && knownIDs.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
        start = end + 1;
    }
    return ids;
}

// ---- The view ----------------------------------------------------------------------------------------------------

LibrarySidebar::LibrarySidebar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(sidebarWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets the notes wrap inside the fixed column.
    // With the horizontal bar off, anything wider would be cut and not scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette ground = content->palette();
    ground.setColor(QPalette::Window, QColor::fromRgbF(0.095f, 0.095f, 0.095f));
    content->setPalette(ground);
    scroll->setWidget(content);
    // The viewport is a widget of its own with its own palette, so it needs the same ground as the
    // content.
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(ground);

    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(10, 10, 10, 10);
    column_->setSpacing(2);

    allPhotos_ = new SidebarRow({QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("All Photos"), 0, 6});
    connect(allPhotos_, &QAbstractButton::clicked, this, [this] { model_.loadScope(LibraryScope::all()); });
    column_->addWidget(allPhotos_);

    column_->addWidget(header(QStringLiteral("Folders"), QStringLiteral("Add a folder of photos"), addFolder_));
    connect(addFolder_, &QAbstractButton::clicked, this, &LibrarySidebar::addFolder);
    noFolders_ = emptyText(noFoldersText());
    column_->addWidget(noFolders_);
    folderBox_ = rowBox();
    column_->addWidget(folderBox_);

    column_->addWidget(header(QStringLiteral("Collections"), QStringLiteral("Make a collection"), addCollection_));
    connect(addCollection_, &QAbstractButton::clicked, this, &LibrarySidebar::newCollection);
    noCollections_ = emptyText(noCollectionsText());
    column_->addWidget(noCollections_);
    collectionBox_ = rowBox();
    column_->addWidget(collectionBox_);
    // The content is at least as tall as the viewport; this stretch takes the spare height, so the
    // rows stay together at the top.
    column_->addStretch(1);

    // The rows, the collections and the total arrive together: build once.
    const auto changed = [this] { later_.schedule(); };
    // These three only schedule, so several signals in a row need not each remake the rows. The
    // scope signal below goes straight to showScope, because it replaces no widget.
    connect(&model_, &AppModel::folderRowsChanged, this, changed);
    connect(&model_, &AppModel::collectionsChanged, this, changed);
    connect(&model_, &AppModel::totalPhotosChanged, this, changed);
    connect(&model_, &AppModel::scopeChanged, this, &LibrarySidebar::showScope);
    // The signals report later changes only; what the model already holds has to be asked for
    // here.
    later_.run();
}

// The pointer is read when a folder menu is built, so a change reaches the next menu and not one
// already open. The sidebar doesn't delete it.
void LibrarySidebar::setFileManager(FileManager* files) { files_ = files; }

// Returns the box for the caller to place and hands the button back through plus, so that the
// constructor can connect it. The help text serves twice: as the tooltip of the whole header and
// as the accessible name of the button, which has no text.
QWidget* LibrarySidebar::header(const QString& title, const QString& help, QAbstractButton*& plus) {
    auto* box = new QWidget;
    box->setToolTip(help);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 16, 6, 4);
    auto* label = new QLabel(title.toUpper());
    label->setTextFormat(Qt::PlainText);
    QFont font = Theme::captionFont();
    // One pixel smaller than the caption, but not below 9: 12 becomes 11 and 9 stays 9. A font
    // sized in points reports -1 here and also ends at 9.
    font.setPixelSize(std::max(9, font.pixelSize() - 1));
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    Theme::setTextColour(label, Theme::secondaryText());
    row->addWidget(label);
    row->addStretch(1);
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    // A click on the plus leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Icons::symbol(QStringLiteral("plus"), Theme::secondaryText()));
    button->setIconSize(QSize(12, 12));
    button->setAccessibleName(help);
    row->addWidget(button);
    plus = button;
    return box;
}

// Fills everything from the model's present state, selection included, so it doesn't matter
// whether showScope ran before it or while it was waiting.
void LibrarySidebar::rebuild() {
    const LibraryScope& scope = model_.scope();

    // This row is kept and not remade: its look is read, changed in three places and set again,
    // which preserves the symbol and title from the constructor.
    SidebarRow::Look all = allPhotos_->look();
    all.count = model_.totalPhotos();
    all.selected = scope.isAll();
    allPhotos_->setLook(all);

    // The old rows leave the layout at once but are deleted later: one may be in the middle of its own click.
    const auto discard = [](auto& rows) {
        for (auto& entry : rows) {
            entry.second->hide();
            entry.second->deleteLater();
        }
        // With the lists emptied, showScope and the lookups can't reach a widget that is waiting
        // to be deleted.
        rows.clear();
    };
    discard(folderRows_);
    for (const FolderRow& row : model_.folderRows()) {
        auto* widget = new SidebarRow({folderSymbol(row), row.name, row.count, leadingPadding(row.depth),
                                       isSelected(scope, row), row.missing});
        widget->setToolTip(plainToolTip(folderHelp(row)));
        // The callbacks hold copies, because the loop's reference is gone by the time a row is
        // clicked and the model may have replaced its list.
        const QString path = row.path;
        connect(widget, &QAbstractButton::clicked, this, [this, path] { model_.openFolder(path); });
        widget->onContextMenu = [this, row](const QPoint& at) { popUp(folderMenu(row), at); };
        folderBox_->layout()->addWidget(widget);
        folderRows_.append({row, widget});
    }
    noFolders_->setVisible(model_.folderRows().isEmpty());

    discard(collectionRows_);
    for (const PhotoCollection& collection : model_.collections()) {
        auto* widget = new SidebarRow({QStringLiteral("rectangle.stack"), collection.name, collection.count, 6,
                                       isSelected(scope, collection), false});
        const QString id = collection.id;
        connect(widget, &QAbstractButton::clicked, this,
                [this, id] { model_.loadScope(LibraryScope::collection(id)); });
        widget->onContextMenu = [this, collection](const QPoint& at) { popUp(collectionMenu(collection), at); };
        widget->onDrop = [this, id](const QMimeData* data) { return dropPhotos(id, data); };
        // Qt delivers drops only to widgets that accept them. Folder rows don't get this, so
        // photos can be dropped on collections alone.
        widget->setAcceptDrops(true);
        collectionBox_->layout()->addWidget(widget);
        collectionRows_.append({collection, widget});
    }
    noCollections_->setVisible(model_.collections().isEmpty());
}

// Changes marks on existing widgets, so a row whose click changed the scope is not replaced by
// that change.
void LibrarySidebar::showScope() {
    const LibraryScope& scope = model_.scope();
    allPhotos_->setSelected(scope.isAll());
    for (auto& [row, widget] : folderRows_) widget->setSelected(isSelected(scope, row));
    for (auto& [collection, widget] : collectionRows_) widget->setSelected(isSelected(scope, collection));
}

// Finds a row by exact path among those last built; a folder the model has just added is not found
// until rebuild has run.
SidebarRow* LibrarySidebar::folderRow(const QString& path) const {
    for (const auto& [row, widget] : folderRows_)
        if (row.path == path) return widget;
    return nullptr;
}

SidebarRow* LibrarySidebar::collectionRow(const QString& id) const {
    for (const auto& [collection, widget] : collectionRows_)
        if (collection.id == id) return widget;
    return nullptr;
}

// ---- Actions -----------------------------------------------------------------------------------------------------

void LibrarySidebar::addFolder() { model_.chooseFolder(); }

// The count only words the message. The ids are read after the dialog returns, and a cancelled
// dialog leaves the model untouched.
void LibrarySidebar::newCollection() {
    const qsizetype targets = model_.targetCount();
    Dialogs::TextQuestion question{namingTitle(false), namingMessage(false, targets).value_or(QString()),
                                   QStringLiteral("Name"), QString(), QStringLiteral("Save"), QStringLiteral("Cancel")};
    const std::optional<QString> name = model_.dialogs()->askText(question);
    if (!name) return;
    // The photos selected when Save is pressed go in.
    model_.createCollection(*name, idsOf(model_.targetPhotos()));
}

// The current name is the starting text of the field, and no answer means no call.
void LibrarySidebar::renameCollection(const PhotoCollection& collection) {
    Dialogs::TextQuestion question{namingTitle(true), QString(), QStringLiteral("Name"), collection.name,
                                   QStringLiteral("Save"), QStringLiteral("Cancel")};
    const std::optional<QString> name = model_.dialogs()->askText(question);
    if (name) model_.renameCollection(collection.id, *name);
}

void LibrarySidebar::confirmRemoval(const FolderRow& row) {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = removalTitle(row.name);
    alert.informativeText = removalMessage(row.count);
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Remove")};
    // These indexes refer to the button list above, and showAlert's answer is compared with the
    // same numbering. If the buttons change order, both indexes and the comparison with 1 have to
    // follow.
    alert.cancelButton = 0;
    alert.destructiveButton = 1;
    if (model_.dialogs()->showAlert(alert) == 1) model_.removeFolder(row.path);
}

void LibrarySidebar::addTargetsTo(const QString& collectionID) { addIDs(idsOf(model_.targetPhotos()), collectionID); }

// Returns false when there is no text or when no known id remains, and true once ids have been
// handed on. The row gets this answer through onDrop.
bool LibrarySidebar::dropPhotos(const QString& collectionID, const QMimeData* data) {
    if (!data || !data->hasText()) return false;
    // Known means present in model_.photos() at the moment of the drop. A set keeps the test quick
    // for a long list of dropped lines.
    QSet<QString> known;
    known.reserve(model_.photos().size());
    for (const Photo& photo : model_.photos()) known.insert(photo.id);
    const QStringList ids = droppedIDs(data->text(), known);
    if (ids.isEmpty()) return false;
    addIDs(ids, collectionID);
    return true;
}

// The menu and the drop both end here; an empty list makes no model call.
void LibrarySidebar::addIDs(const QStringList& ids, const QString& collectionID) {
    if (ids.isEmpty()) return;
    model_.addToCollection(ids, collectionID);
}

std::unique_ptr<QMenu> LibrarySidebar::folderMenu(const FolderRow& row) {
    auto menu = std::make_unique<QMenu>(this);
    if (files_) {
        // The entry keeps the pointer it was built with, so the file manager has to outlive an
        // open menu.
        FileManager* files = files_;
        const QString path = row.path;
        menu->addAction(QStringLiteral("Show in Files"), this, [files, path] { files->revealFile(path); });
    }
    const QString path = row.path;
    menu->addAction(QStringLiteral("Locate Folder\u2026"), this, [this, path] { model_.locateFolder(path); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove from Lumivale\u2026"), this, [this, row] { confirmRemoval(row); });
    return menu;
}

// Built afresh for a right-click, so the name and the enabled state are those of that moment.
std::unique_ptr<QMenu> LibrarySidebar::collectionMenu(const PhotoCollection& collection) {
    auto menu = std::make_unique<QMenu>(this);
    const QString id = collection.id;
    QAction* add = menu->addAction(QStringLiteral("Add Selected Photos"), this, [this, id] { addTargetsTo(id); });
    // Decided once, when the menu is built. addTargetsTo reads the targets again on the click, and
    // addIDs covers the case that none are left.
    add->setEnabled(model_.targetCount() > 0);
    menu->addAction(QStringLiteral("Rename\u2026"), this, [this, collection] { renameCollection(collection); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Collection"), this, [this, id] { model_.deleteCollection(id); });
    return menu;
}

} // namespace lumivale
