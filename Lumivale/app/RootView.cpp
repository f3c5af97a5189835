/*
 * Shows the library, edit or compare page that the model's mode asks for, and keeps each modal
 * sheet in step with a piece of model state. Control starts in the model: a change signal leads to
 * showMode() or sync(), which reads the state afresh and creates, updates or closes widgets to
 * match. Closing a sheet by hand goes the other way and clears its state in the model. Dropped
 * files and sign-in links also end in the model, as a folder to open or an error message, and that
 * message comes back as one of the sheets.
 */
#include "app/RootView.h"

#include "app/InstanceGuard.h"
#include "app/ShortcutsSheet.h"
#include "browser/LibraryScreen.h"
#include "browser/CompareView.h"
#include "browser/CullSheet.h"
#include "browser/MapSheet.h"
#include "controls/AlertStyle.h"
#include "controls/Theme.h"
#include "edit/EditView.h"
#include "model/EditSession.h"
#include "panel/AdjustPanel.h"
#include "sheets/CardImportSheetView.h"
#include "sheets/ExportSheetView.h"
#include "sheets/LightroomSheetView.h"
#include "sheets/SavePresetSheetView.h"
#include "sheets/SettingsPartsSheetView.h"
#include "sheets/ShareSheetView.h"
#include "model/Outcome.h"
#include "sharing/Account.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// The inset of the photo in the edit screen's canvas.
constexpr double editPadding = 20;

// The first dragged item, when it is a local file; a drag of anything else is refused.
std::optional<QString> firstLocalFile(const QMimeData* data) {
    // Only the first URL counts: a web link followed by a local file is refused, while a local
    // file followed by a web link is taken.
    if (!data || !data->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || urls.first().toLocalFile().isEmpty()) return std::nullopt;
    return urls.first().toLocalFile();
}

} // namespace

RootView::RootView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAcceptDrops(true);
    // A child widget does not paint its palette's Window colour by itself, so the background set
    // below shows only with this on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::background());
    setPalette(palette);

    pages_ = new QStackedWidget(this);
    libraryScreen_ = new LibraryScreen(model_, nullptr, pages_);
    comparePage_ = new CompareView(model_);
    pages_->addWidget(libraryScreen_);
    pages_->addWidget(comparePage_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    connect(&model_, &AppModel::modeChanged, this, &RootView::showMode);
    // The signal reports later changes only, so the starting mode is applied by hand.
    showMode();

    // Sheets, in the order they are attached; each further sheet is one call like these.
    bindSheet(&AppModel::showShortcutsChanged, &AppModel::showShortcuts, &AppModel::setShowShortcuts,
              [this] { return new ShortcutsSheet(this); });
    bindSheet(&AppModel::showLightroomChanged, &AppModel::showLightroom, &AppModel::setShowLightroom,
              [this] { return new LightroomSheetView(model_, this); });
    bindSheet(&AppModel::showCardImportChanged, &AppModel::showCardImport, &AppModel::setShowCardImport,
              [this] { return new CardImportSheetView(model_, this); });
    bindSheet(&AppModel::showExportChanged, &AppModel::showExport, &AppModel::setShowExport, [this] {
        // The file manager is read when the sheet is made, not when it is bound, so one set after
        // construction is still used.
        return new ExportSheetView(model_, ExportSheetView::appServices(model_, window(), fileManager_), this);
    });
    bindSheet(&AppModel::showShareChanged, &AppModel::showShare, &AppModel::setShowShare,
              [this] { return new ShareSheetView(model_, false, ShareSheetView::appServices(model_), this); });
    bindSheet(&AppModel::showSharedAlbumsChanged, &AppModel::showSharedAlbums, &AppModel::setShowSharedAlbums,
              [this] { return new ShareSheetView(model_, true, ShareSheetView::appServices(model_), this); });
    bindSheet(&AppModel::showCullChanged, &AppModel::showCull, &AppModel::setShowCull,
              [this] { return new CullSheet(model_, this); });
    bindSheet(&AppModel::showMapChanged, &AppModel::showMap, &AppModel::setShowMap,
              [this] { return new MapSheet(model_, this); });
    bindSheet(&AppModel::showSavePresetChanged, &AppModel::showSavePreset, &AppModel::setShowSavePreset,
              [this] { return new SavePresetSheetView(model_, this); });
    // The state here is an optional mode rather than a bool: holding a value means the sheet is
    // up, and closing it resets the optional.
    bindSheet(
        &AppModel::partsSheetChanged, [](const AppModel& m) { return m.partsSheet().has_value(); },
        [](AppModel& m) { m.setPartsSheet(std::nullopt); },
        [this] { return new SettingsPartsSheetView(model_, model_.partsSheet().value_or(PartsSheetMode::paste), this); });
    bindSheet(&AppModel::confirmDeleteChanged, &AppModel::confirmDelete, &AppModel::setConfirmDelete,
              [this] { return makeDeleteDialog(); });
    bindSheet(
        &AppModel::errorMessageChanged, [](const AppModel& m) { return m.errorMessage().has_value(); },
        [](AppModel& m) { m.setErrorMessage(std::nullopt); }, [this] { return makeErrorAlert(); },
        [this](QDialog* dialog) {
            // A new message while the alert is up replaces the text shown.
            AlertStyle::setDetail(*static_cast<QMessageBox*>(dialog), model_.errorMessage().value_or(QString()));
        });
}

RootView::~RootView() = default;

// Null outside edit mode, because the view is built on entering it and dropped on leaving.
EditView* RootView::editView() const { return editView_.data(); }

// This object shares ownership, while the library screen gets a plain pointer. An edit view
// receives its pointer when showMode() builds it.
void RootView::setFileManager(std::shared_ptr<FileManager> fileManager) {
    fileManager_ = std::move(fileManager);
    libraryScreen_->setFileManager(fileManager_.get());
}

// The library and compare pages live as long as this widget, but the edit page is made anew, with
// its own EditSession, each time edit mode is entered. A call that finds edit mode still on keeps
// the existing page.
void RootView::showMode() {
    if (model_.mode() != AppModel::Mode::edit && editView_) {
        // Left from one of its own keys or buttons, perhaps: it goes once that call is over.
        pages_->removeWidget(editView_);
        // Taken off screen now, as the deletion waits for the event loop. Clearing the pointer
        // afterwards lets a quick return to edit mode build a fresh view instead of reusing the
        // dying one.
        editView_->hide();
        editView_->deleteLater();
        editView_ = nullptr;
    }
    switch (model_.mode()) {
    case AppModel::Mode::library: pages_->setCurrentWidget(libraryScreen_); break;
    case AppModel::Mode::edit:
        if (!editView_) {
            editView_ = new EditView(model_, std::make_unique<EditSession>(model_), editPadding);
            editView_->adjustPanel().setFileManager(fileManager_.get());
            pages_->addWidget(editView_);
        }
        pages_->setCurrentWidget(editView_);
        return;
    case AppModel::Mode::compare: pages_->setCurrentWidget(comparePage_); break;
    }
}

// ---- Sheets ------------------------------------------------------------------------------------------------

void RootView::bindSheet(Changed changed, std::function<bool(const AppModel&)> isUp, std::function<void(AppModel&)> clear,
                         std::function<QDialog*()> make, std::function<void(QDialog*)> update) {
    // Held through a pointer so its address stays the same when bindings_ grows; the lambdas below
    // keep that address.
    auto binding = std::make_unique<Binding>();
    binding->isUp = std::move(isUp);
    binding->clear = std::move(clear);
    binding->make = std::move(make);
    binding->update = std::move(update);
    Binding* b = binding.get();
    bindings_.push_back(std::move(binding));
    connect(&model_, changed, this, [this, b] { sync(*b); });
    // A flag already up (the catalog's start-up error) shows once the window is on screen.
    QMetaObject::invokeMethod(this, [this, b] { sync(*b); }, Qt::QueuedConnection);
}

void RootView::bindSheet(Changed changed, bool (AppModel::*flag)() const, void (AppModel::*setFlag)(bool),
                         std::function<QDialog*()> make) {
    // Adapts a plain bool property to the general form: the getter tells whether the sheet is up,
    // and closing the sheet writes false.
    bindSheet(
        changed, [flag](const AppModel& m) { return (m.*flag)(); }, [setFlag](AppModel& m) { (m.*setFlag)(false); },
        std::move(make));
}

// Compares the model's state with the dialog on screen and acts only on a difference, so repeated
// calls do no harm. State up without a dialog opens one, state down with a dialog closes it, and
// state up with a dialog refreshes it if the binding has an update function.
void RootView::sync(Binding& b) {
    const bool up = b.isUp(model_);
    if (up && !b.dialog) {
        QDialog* dialog = b.make();
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog deletes itself once closed, so b.dialog has to be cleared on every way out,
        // as the finished handler and the last branch do.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        b.dialog = dialog;
        connect(dialog, &QDialog::finished, this, [this, &b, dialog] {
            if (b.dialog != dialog) return; // closed because the flag went down
            // Cleared before the model is told: b.clear() can fire the change signal and re-enter
            // sync(), which then finds no dialog and nothing up, and does nothing.
            b.dialog = nullptr;
            if (b.isUp(model_)) b.clear(model_);
        });
        dialog->open();
    } else if (up && b.update) {
        // Reached when the state changes while its dialog is open; of the sheets bound here, only
        // the error alert uses it.
        b.update(b.dialog);
    } else if (!up && b.dialog) {
        QDialog* dialog = b.dialog;
        // Forgotten before reject(), which emits finished: the handler then sees that this is no
        // longer the current dialog and leaves the model alone.
        b.dialog = nullptr;
        dialog->reject();
    }
}

// Listed in the order the sheets were bound, not the order they were opened.
QList<QDialog*> RootView::presentedSheets() const {
    QList<QDialog*> up;
    for (const auto& b : bindings_)
        if (b->dialog) up.append(b->dialog);
    return up;
}

// Text and buttons are fixed when the dialog is made. The choice to remove from the collection
// alone appears only if the current scope is a collection.
QDialog* RootView::makeDeleteDialog() {
    const bool collection = model_.scope().isCollection();
    auto* box = new QMessageBox(this);
    box->setWindowTitle(tr("Delete"));
    box->setText(tr("Delete %1?").arg(model_.deletionLabel()));
    QString message = tr("Delete moves the file to the Trash on this computer, where you can still put it back.") +
                      "\n" + tr("“Lumivale only” leaves the file where it is and forgets its edits here.");
    if (collection) message += "\n" + tr("“This collection only” keeps it in Lumivale and in its folder.");
    box->setInformativeText(message);

    QPushButton* trash = box->addButton(tr("Delete (Move to Trash)"), QMessageBox::DestructiveRole);
    QPushButton* forget = box->addButton(tr("Remove from Lumivale Only"), QMessageBox::ActionRole);
    QPushButton* fromCollection =
        collection ? box->addButton(tr("Remove from This Collection Only"), QMessageBox::ActionRole) : nullptr;
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Destructive, and still the default: Return moves the files to the Trash, as the dialog's title asks.
    QPalette red = trash->palette();
    red.setColor(QPalette::ButtonText, Theme::destructive());
    trash->setPalette(red);
    box->setDefaultButton(trash);
    // Escape needs naming explicitly, so that it cancels while Return keeps to the default button.
    box->setEscapeButton(cancel);
    AlertStyle::dress(*box);

    connect(box, &QMessageBox::buttonClicked, this, [this, trash, forget, fromCollection](QAbstractButton* button) {
        // Cancel matches no branch, so the photos stay as they are; the finished handler set up in
        // sync() takes the model's flag down.
        if (button == trash) model_.moveToTrash(true);
        else if (button == forget) model_.moveToTrash(false);
        else if (fromCollection && button == fromCollection) model_.removeFromCollection();
    });
    return box;
}

// Takes the message present at creation; a later one reaches the open box through the update
// function bound in the constructor.
QDialog* RootView::makeErrorAlert() {
    auto* box = new QMessageBox(this);
    box->setWindowTitle(tr("Something went wrong"));
    box->setText(tr("Something went wrong"));
    box->setInformativeText(model_.errorMessage().value_or(QString()));
    box->setDefaultButton(box->addButton(tr("OK"), QMessageBox::AcceptRole));
    AlertStyle::dress(*box);
    return box;
}

// ---- Drops and links ----------------------------------------------------------------------------------------

std::optional<QString> RootView::folderToOpen(const QMimeData* data) {
    const std::optional<QString> first = firstLocalFile(data);
    if (!first) return std::nullopt;
    // Dropping /photos/a.jpg gives /photos, and dropping the folder /photos gives /photos itself.
    const QString path = QFileInfo(*first).absoluteFilePath();
    // A path that does not exist counts as a file: its folder is opened.
    if (QFileInfo(path).isDir()) return path;
    return QFileInfo(path).absolutePath();
}

// Returns whether the drop was taken, not whether the folder could be opened, which is not yet
// known at this point.
bool RootView::handleDrop(const QMimeData* data) {
    const std::optional<QString> folder = folderToOpen(data);
    if (!folder) return false;
    // Accepted at once; the folder opens after the drop has finished.
    QMetaObject::invokeMethod(this, [this, path = *folder] { model_.openFolder(path); }, Qt::QueuedConnection);
    return true;
}

void RootView::bringForward() {
    if (QWidget* top = window()) {
        top->show();
        top->raise();
        top->activateWindow();
    }
}

QString RootView::tooLongLinkMessage() { return tr("That link is too long to be a Lumivale sign-in link."); }

void RootView::refuseTooLongLink() {
    bringForward();
    model_.setErrorMessage(tooLongLinkMessage());
}

// The length is checked before anything else, so an overlong link ends in an error message and
// never reaches the sign-in code.
void RootView::handleOpenURL(const QString& link) {
    if (InstanceGuard::linkTooLong(link)) return refuseTooLongLink();
    bringForward();
    // Several links start independent sign-ins; each result comes back on the UI thread.
    QPointer<RootView> guard(this);
    // Sign-in runs on a pool thread so the window keeps responding. The guard is only carried
    // through the worker and is not looked into there, since the view belongs to the UI thread.
    QThreadPool::globalInstance()->start([guard, link] {
        const Outcome<AccountSession> outcome = attempt([&] { return Account::handleSignInLink(link); });
        if (outcome.ok()) return; // the account-changed notice tells the views
        // Posted to the application object, not to the view, which may have been destroyed
        // meanwhile; the guard is tested once back on the UI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, error = outcome.error] {
                if (guard) guard->model_.setErrorMessage(error);
            },
            Qt::QueuedConnection);
    });
}

// Applies the same test as the drop itself, so the cursor promises a drop only where handleDrop()
// would find a folder.
void RootView::dragEnterEvent(QDragEnterEvent* event) {
    if (firstLocalFile(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void RootView::dragMoveEvent(QDragMoveEvent* event) {
    if (firstLocalFile(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

// The action is accepted before the folder opens, because handleDrop() only queues that work.
void RootView::dropEvent(QDropEvent* event) {
    if (handleDrop(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

} // namespace lumivale
