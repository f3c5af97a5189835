#pragma once

#include "model/AppModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMimeData;
class QStackedWidget;

namespace lumivale {

class EditView;
class FileManager;
class LibraryScreen;

// The main window's content: a page per mode, and every sheet, the delete dialog and the error alert,
// each shown while its model flag says so and putting the flag back when it closes. It holds no state
// of its own; everything it does ends in a model member.
class RootView : public QWidget {
    Q_OBJECT
public:
    using Changed = void (AppModel::*)();

    explicit RootView(AppModel& model, QWidget* parent = nullptr);
    ~RootView() override;

    // Presents the dialog `make` builds (parented to this view) while `isUp` holds: window-modal, opened
    // with open(). When it closes, `clear` puts the model back, but only while `isUp` still holds, so a
    // flag cleared elsewhere notifies nobody. Cleared elsewhere while up, the dialog closes. `update`, if
    // given, runs on every later `changed` while the dialog stays up.
    void bindSheet(Changed changed, std::function<bool(const AppModel&)> isUp, std::function<void(AppModel&)> clear,
                   std::function<QDialog*()> make, std::function<void(QDialog*)> update = {});
    // The common case: a Bool flag of the model with its setter.
    void bindSheet(Changed changed, bool (AppModel::*flag)() const, void (AppModel::*setFlag)(bool),
                   std::function<QDialog*()> make);

    // The dialogs up now, in the order they were bound.
    QList<QDialog*> presentedSheets() const;

    // A drop on the window: only local files, only the first item; a folder opens, a file opens its folder.
    // False when the drop is refused.
    bool handleDrop(const QMimeData* data);
    // What a drop would open, or none when the drag is refused.
    static std::optional<QString> folderToOpen(const QMimeData* data);
    // A "lumivale:" link the app was asked to open: the window comes forward and the link completes a
    // sign-in on a worker; a failure goes to the error alert. The link (it carries tokens) is kept nowhere.
    // A link over 8 KiB is refused at once with its own message.
    void handleOpenURL(const QString& link);
    // Another start of the app without a link: the window only comes forward.
    void bringForward();
    // Another start of the app was given a link too long to be a sign-in link: the window comes forward
    // and says so.
    void refuseTooLongLink();
    static QString tooLongLinkMessage();

    QStackedWidget* pages() const { return pages_; }
    LibraryScreen& libraryScreen() const { return *libraryScreen_; }
    // Where "Show in Files" goes.
    // The edit screen while the mode is edit; none otherwise.
    EditView* editView() const;
    void setFileManager(std::shared_ptr<FileManager> fileManager);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Binding {
        std::function<bool(const AppModel&)> isUp;
        std::function<void(AppModel&)> clear;
        std::function<QDialog*()> make;
        std::function<void(QDialog*)> update;
        QPointer<QDialog> dialog;
    };

    void sync(Binding& binding);
    // Gives the keyboard back to a window of the app after a dialog over it closed.
    void takeKeyboardBack(QWidget* windowBelow);
    void showMode();
    QDialog* makeDeleteDialog();
    QDialog* makeErrorAlert();

    AppModel& model_;
    QStackedWidget* pages_ = nullptr;
    LibraryScreen* libraryScreen_ = nullptr;
    // The edit screen, made with a new session on each entry into edit mode and dropped on leaving.
    QPointer<EditView> editView_;
    QWidget* comparePage_ = nullptr;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::shared_ptr<FileManager> fileManager_;
};

} // namespace lumivale
