/*
 * Builds the library screen and keeps it in step with the model. The constructor lays out the
 * bars, the sidebar, the offline banner and a stack of three pages (grid, empty state, no match),
 * then connects the model's signals. User actions call the model, its signals schedule a refresh,
 * and refresh() reads the model again to set visibility, page and window title. The new collection
 * alert has its own path: syncAlert() opens or closes it to follow the model's pending ids.
 */
#include "browser/LibraryScreen.h"

#include "browser/FilterBar.h"
#include "browser/KeyGate.h"
#include "browser/LibrarySidebar.h"
#include "browser/LibraryToolbar.h"
#include "browser/MarksBar.h"
#include "browser/PhotoGrid.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/CountText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A Plain frame is drawn in the WindowText colour, so the line's tint goes there: white at
    // alpha 28 of 255, about 11 percent.
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 28));
    line->setPalette(palette);
    return line;
}

QLabel* text(const QString& words, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    // Plain text is forced so that a < or & in the words is shown as it is and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    Theme::setTextColour(label, colour);
    return label;
}

QFont semibold(QFont font, int pixels) {
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// ---- Rules ------------------------------------------------------------------------------------------------

QString LibraryScreen::subtitle(qsizetype visible, qsizetype total) {
    // An empty result makes windowTitle() leave out the dash. With 40 photos, 40 visible gives the
    // plain count, and 3 visible gives "3 of " followed by the count text for 40.
    if (total == 0) return {};
    if (visible == total) return CountText::photos(total);
    return QString::number(visible) + QStringLiteral(" of ") + CountText::photos(total);
}

// The app's name stands in only when the model's total is 0 and the photo list is empty too;
// otherwise the scope's title is used.
QString LibraryScreen::title(const QString& scopeTitle, qint64 totalPhotos, bool photosEmpty) {
    if (totalPhotos > 0 || !photosEmpty) return scopeTitle;
    return QStringLiteral("Lumivale");
}

QString LibraryScreen::windowTitle(const QString& title, const QString& subtitle) {
    if (subtitle.isEmpty()) return title;
    return title + QStringLiteral(" \u2014 ") + subtitle;
}

QString LibraryScreen::emptyTitle(const LibraryScope& scope) {
    if (scope.isFolder()) return QStringLiteral("No photos in this folder");
    if (scope.isCollection()) return QStringLiteral("Nothing in this collection yet");
    return QStringLiteral("Open a folder of photos");
}

std::optional<QString> LibraryScreen::focusStep(const QList<Photo>& visible, const std::optional<QString>& focused,
                                                int step) {
    // Null comes back only for an empty list. With no focused id, or one the list doesn't hold, i
    // stays 0 and the step counts from the first photo.
    if (visible.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    if (focused) {
        for (qsizetype k = 0; k < visible.size(); ++k) {
            if (visible[k].id == *focused) {
                i = k;
                break;
            }
        }
    }
    // The ends hold, with no wrap: in a list of 5, +1 from index 4 gives 5, clamped to 4. The
    // early return for an empty list matters here, as std::clamp needs an upper bound no lower
    // than 0.
    const qsizetype j = std::clamp<qsizetype>(i + step, 0, visible.size() - 1);
    return visible[j].id;
}

// ---- The screen ---------------------------------------------------------------------------------------------

LibraryScreen::LibraryScreen(AppModel& model, FileManager* fileManager, QWidget* parent)
    : QWidget(parent), model_(model), fileManager_(fileManager) {
    // From the top: the toolbar, then a row with the sidebar beside a column of bars and pages.
    // The stretch of 1 on row_, column_ and main_ gives the spare room to the photo area.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolbar_ = new LibraryToolbar(model_, this);
    outer->addWidget(toolbar_);
    outer->addWidget(divider(Qt::Horizontal, this));

    row_ = new QHBoxLayout;
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    outer->addLayout(row_, 1);
    sidebar_ = new LibrarySidebar(model_, this);
    sidebar_->setFileManager(fileManager_);
    row_->addWidget(sidebar_);
    sidebarDivider_ = divider(Qt::Vertical, this);
    row_->addWidget(sidebarDivider_);
    sidebarDivider_->hide();

    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    row_->addLayout(column_, 1);
    filterBar_ = new FilterBar(model_, this);
    column_->addWidget(filterBar_);
    filterDivider_ = divider(Qt::Horizontal, this);
    filterDivider_->hide();
    column_->addWidget(filterDivider_);
    banner_ = makeBanner();
    column_->addWidget(banner_);

    // The stack comes before its pages, since the grid and both makers use main_ as parent. The
    // pages must exist before the refresh() that ends the constructor, which writes to their
    // widgets.
    main_ = new QStackedWidget(this);
    grid_ = new PhotoGrid(model_, main_);
    grid_->setFileManager(fileManager_);
    emptyState_ = makeEmptyState();
    noMatch_ = makeNoMatch();
    main_->addWidget(grid_);
    main_->addWidget(emptyState_);
    main_->addWidget(noMatch_);
    column_->addWidget(main_, 1);
    marksDivider_ = divider(Qt::Horizontal, this);
    marksDivider_->hide();
    column_->addWidget(marksDivider_);
    marksBar_ = new MarksBar(model_, this);
    column_->addWidget(marksBar_);

    // Left and Right live behind the screen; they act only while nothing else wants the keyboard.
    auto addKey = [this](QKeySequence key, std::function<void()> action) {
        auto* shortcut = new QShortcut(key, this);
        // The window context lets the key fire wherever the focus is in the window, so the gate is
        // asked at each press, not once when the shortcut is made.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            if (singleKeysAllowed(model_)) action();
        });
    };
    addKey(QKeySequence(Qt::Key_Left), [this] { focusPrevious(); });
    addKey(QKeySequence(Qt::Key_Right), [this] { focusNext(); });
    // C is the Compare button's key: it acts only while the button could be clicked.
    addKey(QKeySequence(Qt::Key_C), [this] {
        if (LibraryToolbar::compareEnabled(model_)) model_.compareSelected();
    });
    // Return is the Edit button's key; E and D open the focused photo too.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_E, Qt::Key_D})
        addKey(QKeySequence(key), [this] { LibraryToolbar::editFocused(model_); });

    // The braced list deduces a single pointer type, so the signals in it must share one
    // signature; a signal with other parameters needs its own connect.
    for (auto signal : {&AppModel::visiblePhotosChanged, &AppModel::photosChanged, &AppModel::scopeTitleChanged,
                        &AppModel::totalPhotosChanged, &AppModel::isScanningChanged, &AppModel::scopeChanged,
                        &AppModel::offlineNoticeChanged, &AppModel::missingFoldersChanged,
                        &AppModel::sidebarShownChanged})
        connect(&model_, signal, this, &LibraryScreen::scheduleRefresh);
    connect(&model_, &AppModel::pendingCollectionIDsChanged, this, &LibraryScreen::syncAlert);
    // Each return to the library starts the screen afresh: an empty name, the focused photo in the middle.
    connect(&model_, &AppModel::modeChanged, this, [this] {
        // The reset runs on the way out, when the new mode is not library, so the name and the
        // grid are ready before the screen is next shown.
        if (model_.mode() == AppModel::Mode::library) return;
        newCollectionName_.clear();
        grid_->centreOnNextShow();
    });
    refresh();
    // Ids may already be pending here; the queued call opens the alert from the event loop, after
    // the constructor has returned.
    QMetaObject::invokeMethod(this, &LibraryScreen::syncAlert, Qt::QueuedConnection);
}

LibraryScreen::~LibraryScreen() = default;

void LibraryScreen::setFileManager(FileManager* fileManager) {
    // The grid and the sidebar were handed their own pointer in the constructor, so a change has
    // to reach both.
    fileManager_ = fileManager;
    grid_->setFileManager(fileManager);
    sidebar_->setFileManager(fileManager);
}

void LibraryScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The hold lasts from show to hide. The check keeps an existing one, where a bare emplace()
    // would destroy it and make another.
    if (!bufferHold_) bufferHold_.emplace();
    refresh();
}

void LibraryScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    bufferHold_.reset();
}

void LibraryScreen::scheduleRefresh() {
    // One step of the model fires several of these; the list is taken once, after the step.
    if (refreshScheduled_) return;
    // While the flag is up, further signals return above, so five signals in one step lead to one
    // refresh when the event loop runs the timer.
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshScheduled_ = false;
        refresh();
    });
}

void LibraryScreen::refresh() {
    refreshScheduled_ = false;
    const qsizetype shown = model_.visibleCount();
    const bool hasPhotos = !model_.photos().isEmpty();
    const QString sub = subtitle(shown, model_.photos().size());
    windowTitle_ = windowTitle(title(model_.scopeTitle(), model_.totalPhotos(), !hasPhotos), sub);
    // A hidden screen only stores its title; showEvent() refreshes again and puts it on the
    // window.
    if (isVisible()) window()->setWindowTitle(windowTitle_);

    sidebar_->setVisible(model_.sidebarShown());
    sidebarDivider_->setVisible(model_.sidebarShown());
    filterBar_->setVisible(hasPhotos);
    filterDivider_->setVisible(hasPhotos);
    marksBar_->setVisible(hasPhotos);
    marksDivider_->setVisible(hasPhotos);
    refreshBanner();

    // The unfiltered list is tested first, so an empty folder gets the empty state and not the
    // message about the filter.
    if (!hasPhotos) {
        refreshEmptyState();
        main_->setCurrentWidget(emptyState_);
    } else if (shown == 0) {
        main_->setCurrentWidget(noMatch_);
    } else {
        main_->setCurrentWidget(grid_);
    }
    grid_->refreshList();
}

// ---- Empty state and no match ---------------------------------------------------------------------------

QWidget* LibraryScreen::makeEmptyState() {
    // The page holds two blocks between equal stretches, and refreshEmptyState() shows one at a
    // time: the busy bar during a scan, the invitation otherwise.
    auto* page = new QWidget(main_);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);

    emptyReading_ = new QWidget(page);
    auto* reading = new QVBoxLayout(emptyReading_);
    reading->setSpacing(14);
    auto* spinner = new QProgressBar(emptyReading_);
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 6);
    reading->addWidget(spinner, 0, Qt::AlignHCenter);
    reading->addWidget(text(QStringLiteral("Reading the folder…"), Theme::bodyFont(), Theme::secondaryText(), emptyReading_));
    outer->addWidget(emptyReading_);

    emptyIdle_ = new QWidget(page);
    auto* idle = new QVBoxLayout(emptyIdle_);
    idle->setSpacing(14);
    auto* icon = new QLabel(emptyIdle_);
    icon->setPixmap(Icons::symbol(QStringLiteral("camera.aperture"), Theme::secondaryText()).pixmap(52, 52));
    icon->setAlignment(Qt::AlignCenter);
    idle->addWidget(icon);
    emptyTitle_ = text(QString(), semibold(Theme::titleFont(), 17), Theme::text(), emptyIdle_);
    idle->addWidget(emptyTitle_);
    auto* about = text(QStringLiteral("RAW, JPEG, HEIC and TIFF. Your files stay where they are and are never changed."),
                       Theme::bodyFont(), Theme::secondaryText(), emptyIdle_);
    about->setWordWrap(true);
    idle->addWidget(about);
    idle->addSpacing(6);
    auto* open = new QPushButton(QStringLiteral("Open Folder…"), emptyIdle_);
    open->setDefault(true);
    open->setMinimumHeight(32);
    open->setMinimumWidth(160);
    QPalette prominent = open->palette();
    prominent.setColor(QPalette::Button, Theme::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    open->setPalette(prominent);
    connect(open, &QPushButton::clicked, this, [this] { model_.chooseFolder(); });
    idle->addWidget(open, 0, Qt::AlignHCenter);
    idle->addWidget(text(QStringLiteral("or drop a folder here"), Theme::calloutFont(), Theme::tertiaryText(), emptyIdle_));
    idle->addSpacing(8);
    auto* lightroom = new QPushButton(QStringLiteral("Moving over from Lightroom?"), emptyIdle_);
    lightroom->setFlat(true);
    lightroom->setCursor(Qt::PointingHandCursor);
    QPalette link = lightroom->palette();
    link.setColor(QPalette::ButtonText, Theme::accent());
    lightroom->setPalette(link);
    connect(lightroom, &QPushButton::clicked, this, [this] { model_.setShowLightroom(true); });
    idle->addWidget(lightroom, 0, Qt::AlignHCenter);
    outer->addWidget(emptyIdle_);
    outer->addStretch(1);
    return page;
}

void LibraryScreen::refreshEmptyState() {
    emptyReading_->setVisible(model_.isScanning());
    emptyIdle_->setVisible(!model_.isScanning());
    emptyTitle_->setText(emptyTitle(model_.scope()));
}

QWidget* LibraryScreen::makeNoMatch() {
    auto* page = new QWidget(main_);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(text(QStringLiteral("No photos match the filter"), semibold(Theme::titleFont(), 15), Theme::text(), page));
    auto* all = new QPushButton(QStringLiteral("Show all"), page);
    connect(all, &QPushButton::clicked, this, [this] {
        // Resets the whole filter, and leaves one that is already at its default alone.
        if (!model_.filter().isDefault()) model_.setFilter(PhotoFilter());
    });
    column->addWidget(all, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// ---- Offline banner -------------------------------------------------------------------------------------

QWidget* LibraryScreen::makeBanner() {
    auto* banner = new QWidget(this);
    // A plain child widget paints its Window colour only with this on; without it the tint set
    // below would not show.
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    QColor tint = Theme::orange();
    tint.setAlphaF(0.12f);
    // Orange at 0.12 over the window's grey, as one opaque colour.
    const QColor base = Theme::background();
    // Each channel is mixed by itself: a base of 0.20 and an orange of 1.00 give 0.20 * 0.88 +
    // 1.00 * 0.12 = 0.296.
    palette.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.88f + tint.redF() * 0.12f,
                                                        base.greenF() * 0.88f + tint.greenF() * 0.12f,
                                                        base.blueF() * 0.88f + tint.blueF() * 0.12f));
    banner->setPalette(palette);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(banner);
    icon->setPixmap(Icons::symbol(QStringLiteral("externaldrive.badge.xmark"), Theme::orange()).pixmap(18, 18));
    row->addWidget(icon);
    bannerText_ = new QLabel(banner);
    bannerText_->setTextFormat(Qt::PlainText);
    bannerText_->setFont(Theme::calloutFont());
    bannerText_->setWordWrap(true);
    row->addWidget(bannerText_, 1);
    // The host keeps the control's place in the row, so refreshBanner() can swap its contents and
    // leave the icon and text alone.
    locateHost_ = new QWidget(banner);
    auto* host = new QHBoxLayout(locateHost_);
    host->setContentsMargins(0, 0, 0, 0);
    row->addWidget(locateHost_);
    banner->hide();
    return banner;
}

void LibraryScreen::refreshBanner() {
    const std::optional<QString> notice = model_.offlineNotice();
    banner_->setVisible(notice.has_value());
    // An old locate control may stay in the hidden banner; the next notice replaces it.
    if (!notice) return;
    bannerText_->setText(*notice);
    // The locate control follows the missing folders: none, one button, or a menu of them.
    QLayout* host = locateHost_->layout();
    // The layout item does not own its widget, so both are deleted. Deleting only the item would
    // leave the old buttons in the host, one more with each refresh.
    while (QLayoutItem* item = host->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList missing = model_.missingFolders();
    if (missing.size() == 1) {
        auto* locate = new QPushButton(QStringLiteral("Locate Folder…"), locateHost_);
        locate->setToolTip(QStringLiteral("Moved or renamed this folder? Show Lumivale where it is now. Edits and "
                                          "ratings stay with the photos."));
        // The path is copied into the lambda because the list it comes from is local and gone by
        // the time of the click.
        connect(locate, &QPushButton::clicked, this, [this, path = missing.first()] { model_.locateFolder(path); });
        host->addWidget(locate);
    } else if (missing.size() > 1) {
        auto* locate = new QToolButton(locateHost_);
        locate->setText(QStringLiteral("Locate Folder…"));
        locate->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(locate);
        for (const QString& path : missing)
            menu->addAction(QFileInfo(path).fileName(), this, [this, path] { model_.locateFolder(path); });
        // The button does not take ownership here; the menu goes away with it because the button
        // is its parent.
        locate->setMenu(menu);
        host->addWidget(locate);
    }
}

// ---- New collection alert ---------------------------------------------------------------------------------

void LibraryScreen::syncAlert() {
    // Compares what the model wants with what is open, so a repeated signal does nothing when the
    // two already agree.
    const bool wanted = model_.pendingCollectionIDs().has_value();
    if (wanted && !alert_) {
        auto* alert = new QDialog(this);
        alert->setWindowTitle(QStringLiteral("New collection"));
        alert->setWindowModality(Qt::WindowModal);
        // The dialog deletes itself on closing, so both ways out below clear alert_ and
        // alertField_ to leave no dangling pointer.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(alert);
        auto* heading = new QLabel(QStringLiteral("New collection"), alert);
        heading->setFont(Theme::headlineFont());
        column->addWidget(heading);
        alertField_ = new QLineEdit(alert);
        alertField_->setPlaceholderText(QStringLiteral("Name"));
        alertField_->setText(newCollectionName_);
        // The name is stored as it is typed, because alertField_ is already null when
        // saveNewCollection() runs.
        connect(alertField_, &QLineEdit::textChanged, this, [this](const QString& name) { newCollectionName_ = name; });
        column->addWidget(alertField_);
        auto* buttons = new QDialogButtonBox(alert);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
        column->addWidget(buttons);
        connect(alert, &QDialog::finished, this, [this, alert](int result) {
            if (alert_ != alert) return; // closed because the model let go of it
            // Cleared before saving or cancelling, which take the pending ids away: the model's
            // signal can lead straight back into syncAlert(), which would otherwise find an alert
            // still open and reject it again.
            alert_ = nullptr;
            alertField_ = nullptr;
            if (result == QDialog::Accepted) saveNewCollection();
            else cancelNewCollection();
        });
        alert_ = alert;
        alert->open();
    } else if (!wanted && alert_) {
        QDialog* alert = alert_;
        // Cleared before reject(), so the finished handler sees a different pointer and returns;
        // otherwise the model's own withdrawal would be handled as the user's cancel.
        alert_ = nullptr;
        alertField_ = nullptr;
        alert->reject();
    }
}

void LibraryScreen::saveNewCollection() {
    // The ids must be read before the next call drops them; if there are none, an empty list is
    // passed.
    model_.createCollection(newCollectionName_, model_.pendingCollectionIDs().value_or(QStringList()));
    model_.setPendingCollectionIDs(std::nullopt);
    newCollectionName_.clear();
}

void LibraryScreen::cancelNewCollection() {
    // The typed name stays for the next time the alert opens.
    if (model_.pendingCollectionIDs()) model_.setPendingCollectionIDs(std::nullopt);
}

// ---- Keys -----------------------------------------------------------------------------------------------------

void LibraryScreen::focusPrevious() { moveFocus(-1); }

void LibraryScreen::focusNext() { moveFocus(+1); }

void LibraryScreen::moveFocus(int step) {
    const auto id = focusStep(model_.visiblePhotos(), model_.selectedID(), step);
    if (!id) return;
    // The selection shrinks to the one photo: with three selected, an arrow key leaves only the
    // photo stepped to, which also takes the focus.
    model_.setSelection({*id});
    model_.setSelectedID(*id);
}

} // namespace lumivale
