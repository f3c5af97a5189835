/*
 * Builds all blocks of the share dialog once, then shows, hides and fills them from the state of a
 * single ShareSheet. What the user does goes to the sheet as a call; the sheet answers with
 * stateChanged, and refresh() reads its state again and writes it into the widgets. The album list
 * is drawn by a model and a delegate, whose clicks come back as row numbers and are turned into
 * albums here. Taking an album offline passes through a question box first, and closing the dialog
 * depends on whether a share is under way.
 */
#include "sheets/ShareSheetView.h"

#include "controls/AlertStyle.h"
#include "controls/Icons.h"
#include "controls/SmallSpinner.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "sheets/AlbumListModel.h"
#include "sheets/AlbumRowDelegate.h"
#include "sheets/SignInView.h"
#include "sharing/Account.h"
#include "sharing/ShareConfig.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace lumivale {
namespace {

// Every label here is plain text: titles, names, addresses and the server's sentences are never markup.
QLabel* plain(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Wraps by default. A caller that needs a single line, such as the e-mail in the header or the
// progress stage, turns wrapping off afterwards.
QLabel* secondary(const QString& text = {}, const QFont& font = Theme::calloutFont()) {
    auto* label = plain(text);
    label->setWordWrap(true);
    label->setFont(font);
    Theme::setTextColour(label, Theme::secondaryText());
    return label;
}

// Starts empty: refresh() writes the same error into each of these labels, and their visibility
// decides which place shows it.
QLabel* red() {
    auto* label = plain();
    label->setWordWrap(true);
    label->setFont(Theme::calloutFont());
    Theme::setTextColour(label, Theme::destructive());
    return label;
}

} // namespace

// The pool and the temporary folder keep their defaults, so the sheet uses the global pool and the
// system's folder. The settings are passed as a plain pointer and not owned, so they must outlive
// the sheet that gets these services.
ShareSheet::Services ShareSheetView::appServices(AppModel& model) {
    ShareSheet::Services services;
    services.settings = &model.settings();
    services.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    services.openURL = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    return services;
}

// Creates the blocks from top to bottom, then the connections, and calls refresh() last, because
// refresh() touches the widgets of all blocks and needs them to exist. Widgets made without a
// parent get one when their layout belongs to a widget, so the dialog deletes them.
ShareSheetView::ShareSheetView(AppModel& model, bool listMode, ShareSheet::Services services, QWidget* parent) : QDialog(parent) {
    QString suggested;
    if (!listMode) suggested = model.scope().isAll() ? QStringLiteral("Photos") : model.scopeTitle();
    // The photos are handed over as a list of their own, so a later change of the model's targets
    // does not change what is shared. Without any targets the list is empty even when listMode is
    // false, and the sheet then acts as in list mode, since shareMode() only asks whether there
    // are photos.
    sheet_ = new ShareSheet(listMode ? QList<Photo>() : model.targetPhotos(), listMode ? QHash<QString, EditRecipe>() : model.recipesOf(model.targetPhotos()),
                            suggested, std::move(services), this);
    setWindowTitle(sheet_->headerTitle());
    setFixedWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);

    auto* headerRow = new QHBoxLayout;
    header_ = plain(sheet_->headerTitle());
    QFont headerFont = Theme::titleFont();
    headerFont.setWeight(QFont::DemiBold);
    header_->setFont(headerFont);
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    email_ = secondary({}, Theme::captionFont());
    email_->setWordWrap(false);
    headerRow->addWidget(email_);
    layout->addLayout(headerRow);
    keyringNote_ = secondary();
    layout->addWidget(keyringNote_);

    notSetUp_ = secondary(ShareConfig::notSetUpMessage);
    layout->addWidget(notSetUp_);
    signedOutError_ = red();
    layout->addWidget(signedOutError_);
    signIn_ = new SignInView([this] { sheet_->signedInHere(); });
    layout->addWidget(signIn_);

    form_ = new QWidget;
    auto* formStack = new QVBoxLayout(form_);
    formStack->setContentsMargins(0, 0, 0, 0);
    formStack->setSpacing(12);
    auto* fields = new QFormLayout;
    title_ = new QLineEdit;
    by_ = new QLineEdit;
    by_->setPlaceholderText(tr("Your name or studio (optional)"));
    downloads_ = new QComboBox;
    // The order counts: index 1 stands for full size both where a choice is passed to the sheet
    // and where refresh() sets the box.
    downloads_->addItems({tr("Web size (2560 pixels, fast)"), tr("Full size as well")});
    fields->addRow(plain(tr("Title")), title_);
    fields->addRow(plain(tr("From")), by_);
    fields->addRow(plain(tr("Downloads")), downloads_);
    formStack->addLayout(fields);
    formStack->addWidget(secondary(tr("Anyone with the link can view and download these photos; no one else can find it. Each photo "
                                      "goes up with its edits and crop. Location data is left out.")));
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    stage_ = secondary();
    stage_->setWordWrap(false);
    formStack->addWidget(progress_);
    formStack->addWidget(stage_);
    formError_ = red();
    formStack->addWidget(formError_);
    layout->addWidget(form_);

    result_ = new QWidget;
    auto* resultStack = new QVBoxLayout(result_);
    resultStack->setContentsMargins(0, 0, 0, 0);
    resultStack->setSpacing(10);
    auto* onlineRow = new QHBoxLayout;
    onlineRow->setSpacing(6);
    auto* check = new QLabel;
    check->setPixmap(Icons::symbol(QStringLiteral("checkmark.circle.fill"), Theme::success()).pixmap(16, 16));
    online_ = plain();
    Theme::setTextColour(online_, Theme::success());
    onlineRow->addWidget(check);
    onlineRow->addWidget(online_);
    onlineRow->addStretch(1);
    link_ = plain();
    // The name ties the style sheet's #albumLink selector to this label.
    link_->setObjectName(QStringLiteral("albumLink"));
    link_->setFont(Theme::monospacedCalloutFont());
    // Lets the user select the address by hand as well as use the copy button.
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_->setStyleSheet(QStringLiteral("#albumLink { padding: 10px; background: rgba(255,255,255,15); border-radius: %1px; }")
                             .arg(Theme::cornerRadius));
    auto* resultButtons = new QHBoxLayout;
    copy_ = new QPushButton;
    copy_->setAutoDefault(false);
    // The prominent button: filled with the accent colour.
    copy_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; padding: 4px 12px; }")
                             .arg(Theme::accent().name())
                             .arg(Theme::cornerRadius));
    // Kept in a local only, as its text never changes and it is shown and hidden with result_.
    auto* open = new QPushButton(tr("Open"));
    open->setAutoDefault(false);
    resultButtons->addWidget(copy_);
    resultButtons->addWidget(open);
    resultButtons->addStretch(1);
    leftOut_ = plain();
    leftOut_->setFont(Theme::calloutFont());
    leftOut_->setWordWrap(true);
    Theme::setTextColour(leftOut_, Theme::orange());
    resultStack->addLayout(onlineRow);
    resultStack->addWidget(link_);
    resultStack->addLayout(resultButtons);
    resultStack->addWidget(leftOut_);
    layout->addWidget(result_);

    albumsBlock_ = new QWidget;
    auto* albumsStack = new QVBoxLayout(albumsBlock_);
    albumsStack->setContentsMargins(0, 0, 0, 0);
    albumsDivider_ = new QFrame;
    albumsDivider_->setFrameShape(QFrame::HLine);
    albumsDivider_->setFrameShadow(QFrame::Plain);
    Theme::setTextColour(albumsDivider_, Theme::panel().lighter(160));
    albumsStack->addWidget(albumsDivider_);
    albumsHeading_ = plain(tr("In your account"));
    albumsHeading_->setFont(Theme::headlineFont());
    albumsStack->addWidget(albumsHeading_);
    // A drawn list, not a widget per row: thousands of albums show at once and scroll smoothly.
    albumList_ = new QListView;
    // The list is the parent of both the model and the delegate, because setModel() and
    // setItemDelegate() do not take ownership.
    albumModel_ = new AlbumListModel(*sheet_, albumList_);
    auto* rowDelegate = new AlbumRowDelegate(*albumModel_, albumList_);
    albumList_->setModel(albumModel_);
    albumList_->setItemDelegate(rowDelegate);
    // Lets the view measure one row and use that size for the rest, so rows must all be equally
    // high. The height worked out in refresh() rests on the same rule.
    albumList_->setUniformItemSizes(true);
    albumList_->setSelectionMode(QAbstractItemView::NoSelection);
    albumList_->setFocusPolicy(Qt::NoFocus);
    albumList_->setFrameShape(QFrame::NoFrame);
    albumList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows fit the width (titles shorten), so the list only ever scrolls down.
    albumList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    albumList_->viewport()->setAutoFillBackground(false);
    albumList_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    albumsStack->addWidget(albumList_);
    // The delegate reports a row number, and the album is looked up at the moment of the click.
    // Copying and opening go straight to the sheet; removing goes to this view, which asks first.
    connect(rowDelegate, &AlbumRowDelegate::copyClicked, sheet_, [this](int row) { sheet_->copyLink(albumModel_->album(row)); });
    connect(rowDelegate, &AlbumRowDelegate::openClicked, sheet_, [this](int row) { sheet_->openAlbum(albumModel_->album(row)); });
    connect(rowDelegate, &AlbumRowDelegate::removeClicked, this, [this](int row) { confirmRemoval(albumModel_->album(row)); });
    loading_ = smallSpinner();
    albumsStack->addWidget(loading_);
    empty_ = secondary(tr("Nothing shared yet. Select photos in the library and choose Share Album."));
    albumsStack->addWidget(empty_);
    listError_ = red();
    albumsStack->addWidget(listError_);
    layout->addWidget(albumsBlock_);

    auto* buttons = new QHBoxLayout;
    accountPage_ = new QPushButton(tr("Open Account Page"));
    stop_ = new QPushButton(tr("Stop"));
    dismiss_ = new QPushButton;
    share_ = new QPushButton;
    // Return is the share button's wherever the focus is (a sign-in leaves it on one of these).
    for (QPushButton* button : {accountPage_, stop_, dismiss_}) button->setAutoDefault(false);
    buttons->addWidget(accountPage_);
    buttons->addStretch(1);
    buttons->addWidget(stop_);
    buttons->addWidget(dismiss_);
    buttons->addWidget(share_);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // textEdited and activated fire for the user's input only. The setText() and setCurrentIndex()
    // calls in refresh() therefore do not come back to the sheet as if they were edits.
    connect(title_, &QLineEdit::textEdited, sheet_, &ShareSheet::setTitle);
    connect(by_, &QLineEdit::textEdited, sheet_, &ShareSheet::setBy);
    connect(downloads_, &QComboBox::activated, sheet_, [this](int index) { sheet_->setFullSize(index == 1); });
    connect(copy_, &QPushButton::clicked, sheet_, [this] {
        // created() is empty until an album has been published, and an empty optional must not be
        // dereferenced.
        if (sheet_->created()) sheet_->copyLink(*sheet_->created());
    });
    connect(open, &QPushButton::clicked, sheet_, [this] {
        if (sheet_->created()) sheet_->openAlbum(*sheet_->created());
    });
    connect(accountPage_, &QPushButton::clicked, sheet_, &ShareSheet::openAccountPage);
    connect(stop_, &QPushButton::clicked, sheet_, &ShareSheet::stopSharing);
    connect(dismiss_, &QPushButton::clicked, this, &QDialog::accept);
    connect(share_, &QPushButton::clicked, sheet_, &ShareSheet::startSharing);
    connect(sheet_, &ShareSheet::stateChanged, this, &ShareSheetView::refresh);
    // Set before the first refresh(), so a sheet opened with a session already there does not
    // count as a sign-in just made and the focus is not moved.
    wasSignedIn_ = sheet_->signedIn();
    refresh();
}

// Returns at once: open() shows the box without blocking, and the answer arrives in the finished
// handler. The album is kept in the sheet rather than as a row number, because the list may be
// reloaded while the question is up and the row could then hold another album.
void ShareSheetView::confirmRemoval(const SharedAlbum& album) {
    sheet_->setConfirmRemove(album);
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(ShareSheet::removeTitle(album));
    box->setInformativeText(tr("The link will stop working and the uploaded copies are deleted. Your originals and edits aren't touched."));
    QPushButton* confirm = box->addButton(tr("Remove Album"), QMessageBox::DestructiveRole);
    // Cancel is the default button, so pressing Return without thinking does not remove the album.
    box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
    AlertStyle::dress(*box);
    connect(box, &QMessageBox::finished, sheet_, [this, box, confirm] {
        const bool removing = box->clickedButton() == confirm;
        // Copied before the next line clears it: confirmRemove() returns a reference to the
        // sheet's own field, which would be empty by the time removeAlbum() is called.
        const std::optional<SharedAlbum> album = sheet_->confirmRemove();
        sheet_->setConfirmRemove(std::nullopt);
        if (removing && album) sheet_->removeAlbum(*album);
    });
    box->open();
}

// Derives what is shown from the sheet's present state, not from what changed, so it can run at
// any time after construction and any number of times. The exceptions are the list reload and the
// focus, which compare with what the last run saw.
void ShareSheetView::refresh() {
    const ShareSheet& s = *sheet_;
    const bool setUp = ShareSheet::setUp();
    const bool signedIn = s.signedIn();
    email_->setText(s.headerEmail());
    keyringNote_->setText(s.keyringNote());
    keyringNote_->setVisible(!s.keyringNote().isEmpty());
    notSetUp_->setVisible(!setUp);
    signIn_->setVisible(setUp && !signedIn);
    signedOutError_->setVisible(setUp && !signedIn && s.error().has_value());
    // A long word from a server (an address, a code) wraps anywhere instead of widening the sheet.
    const QString error = AlertStyle::breakable(s.error().value_or(QString()));
    signedOutError_->setText(error);
    // Once signed in, share mode shows either the form or, when an album has been created, the
    // result in its place. List mode has no form.
    result_->setVisible(signedIn && s.created().has_value());
    form_->setVisible(signedIn && !s.created() && s.shareMode());
    form_->setEnabled(true);
    // The fields are locked one by one during a share, while the form itself stays enabled, so the
    // progress shown inside it is not greyed out.
    title_->setEnabled(!s.working());
    by_->setEnabled(!s.working());
    downloads_->setEnabled(!s.working());
    // Written only when different, because setText() moves the cursor to the end, which would
    // disturb someone typing in the middle of the text.
    if (title_->text() != s.title()) title_->setText(s.title());
    if (by_->text() != s.by()) by_->setText(s.by());
    downloads_->setCurrentIndex(s.fullSize() ? 1 : 0);
    const bool showsProgress = s.working() && s.progress();
    progress_->setVisible(showsProgress);
    stage_->setVisible(showsProgress);
    if (s.progress()) {
        // A range of 0 to 0 would turn the bar into Qt's endless busy display. With a total of 0
        // the range becomes 0 to 1, and a done count of 0 shows an empty bar.
        progress_->setRange(0, std::max(s.progress()->total, 1));
        progress_->setValue(s.progress()->done);
        // The sheet is 480 wide with margins of 22 on both sides, which leaves 436; cutting at 430
        // keeps the line inside that. The middle is cut, so the start and the end stay readable.
        stage_->setText(stage_->fontMetrics().elidedText(s.progress()->stage, Qt::ElideMiddle, 430));
    }
    formError_->setVisible(s.error().has_value());
    formError_->setText(error);
    if (s.created()) {
        online_->setText(s.onlineLine());
        link_->setText(s.created()->pageURL());
        copy_->setText(s.copyTitle(*s.created()));
        leftOut_->setVisible(!s.leftOutLine().isEmpty());
        leftOut_->setText(s.leftOutLine());
    }

    albumsBlock_->setVisible(signedIn && !s.working());
    const bool hasRows = !s.albums().empty() || !s.leftOnline().empty();
    // stateChanged also announces changes that do not concern the list, so the model is reloaded
    // only when the version has moved. shownListVersion_ starts with all bits set, which differs
    // from the sheet's initial 0, so the first run loads the list.
    if (shownListVersion_ != s.listVersion()) {
        shownListVersion_ = s.listVersion();
        albumModel_->reload();
        // As tall as the rows, up to the mode's limit; beyond it the list scrolls.
        const qint64 rows = qint64(s.albums().size() + s.leftOnline().size());
        // Each row carries the gap under it, so the last one's is room the list keeps too.
        const qint64 rowsHeight = rows * (AlbumRowDelegate::rowHeight() + AlbumRowDelegate::gap);
        // For example, if a row with its gap took 50 pixels, three rows would give 150, while four
        // would give 200 and be held to 170 in share mode but fit in list mode. The product is
        // 64-bit and clamped before the cast, so a very long list cannot overflow the int.
        albumList_->setFixedHeight(int(std::clamp<qint64>(rowsHeight, 0, s.shareMode() ? 170 : 420)));
    } else if (shownCopiedID_ != s.copiedID()) {
        // A different copied album changes neither the number of rows nor their height, so drawing
        // them again is enough.
        albumList_->viewport()->update();
    }
    shownCopiedID_ = s.copiedID();
    albumList_->setVisible(hasRows);
    albumsDivider_->setVisible(s.shareMode() && hasRows);
    albumsHeading_->setVisible(s.shareMode() && hasRows);
    // The spinner is for an empty list only; loading again with rows on screen leaves them in
    // place without it.
    loading_->setVisible(!hasRows && s.loadingAlbums());
    empty_->setVisible(s.showsNothingShared());
    listError_->setVisible(!s.shareMode() && s.error().has_value());
    listError_->setText(error);
    // In list mode the error belongs to listError_, set just above.
    if (!s.shareMode()) formError_->setVisible(false);

    accountPage_->setVisible(signedIn);
    // Stop and the dismiss button take turns: while a share runs, it has to be stopped before the
    // sheet can be dismissed.
    stop_->setVisible(s.working());
    dismiss_->setVisible(!s.working());
    dismiss_->setText(s.dismissTitle());
    share_->setVisible(s.showsShareButton());
    share_->setText(s.shareButtonTitle());
    share_->setEnabled(s.shareButtonEnabled());
    share_->setDefault(true);
    // A sign-in here leaves the keys on the sheet's first field, not on a form that has gone.
    if (signedIn && !wasSignedIn_) {
        // isVisibleTo() asks whether the form would show with the dialog, so the answer also holds
        // while the dialog itself is not on screen.
        if (form_->isVisibleTo(this)) title_->setFocus();
        else dismiss_->setFocus();
    }
    // Stored after the test, so only the step from signed out to signed in moves the focus, and
    // later refreshes leave it where the user put it.
    wasSignedIn_ = signedIn;
    // The list's new height reaches the sheet's layout only through its block's layout, which would catch up
    // after the sheet has taken its size: bring both up to date first.
    albumsBlock_->layout()->activate();
    layout()->activate();
    // The width is fixed, so only the height follows the blocks now visible.
    adjustSize();
}

// QDialog also calls this when its window is closed, so the close button follows the same rule as
// Escape. After stopSharing() the dialog stays open, and a further Escape closes it once working()
// is false.
void ShareSheetView::reject() {
    // Escape stops a share under way; otherwise it closes the sheet.
    if (sheet_->working()) sheet_->stopSharing();
    else QDialog::reject();
}

void ShareSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they do not count as the sheet being shown anew.
    if (!event->spontaneous()) sheet_->shown();
}

} // namespace lumivale
