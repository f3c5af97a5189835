#pragma once

#include "sheets/ShareSheet.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QListView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace lumivale {

class AlbumListModel;
class AppModel;
class SignInView;

// The share sheet on screen: shows ShareSheet and calls it.
class ShareSheetView : public QDialog {
    Q_OBJECT
public:
    // Share mode with the model's targets, or list mode (no photos).
    ShareSheetView(AppModel& model, bool listMode, ShareSheet::Services services, QWidget* parent = nullptr);
    static ShareSheet::Services appServices(AppModel& model);
    ShareSheet& sheet() { return *sheet_; }

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // The question before an album goes offline; the sheet remembers which album it is about.
    void confirmRemoval(const SharedAlbum& album);

    ShareSheet* sheet_;
    QLabel* header_;
    QLabel* email_;
    QLabel* keyringNote_;
    QLabel* notSetUp_;
    QLabel* signedOutError_;
    SignInView* signIn_;
    QWidget* form_;
    QLineEdit* title_;
    QLineEdit* by_;
    QComboBox* downloads_;
    QProgressBar* progress_;
    QLabel* stage_;
    QLabel* formError_;
    QWidget* result_;
    QLabel* online_;
    QLabel* link_;
    QPushButton* copy_;
    QLabel* leftOut_;
    QWidget* albumsBlock_;
    QFrame* albumsDivider_;
    QLabel* albumsHeading_;
    QListView* albumList_;
    AlbumListModel* albumModel_;
    quint64 shownListVersion_ = ~quint64(0);
    std::optional<QString> shownCopiedID_;
    QProgressBar* loading_;
    QLabel* empty_;
    QLabel* listError_;
    QPushButton* accountPage_;
    QPushButton* stop_;
    QPushButton* dismiss_;
    QPushButton* share_;
    bool wasSignedIn_ = false;
};

} // namespace lumivale
