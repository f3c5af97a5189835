/*
 * Builds the preferences window and keeps its tabs in step with the stored settings and the
 * account session. Controls write a setting as the user changes it, and the check boxes also
 * follow changes made elsewhere. The Account tab is a stack of two pages, sign-in at index 0 and
 * signed-in at index 1, and showAccount does the switching. Saving the profile and setting a
 * password run on the thread pool and post their outcome back to the main thread, where
 * signedOutBy decides between the sign-in form and a message near the button.
 */
#include "app/SettingsWindow.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/FileManager.h"
#include "model/Outcome.h"
#include "model/Settings.h"
#include "sharing/Account.h"
#include "sharing/AccountNotifier.h"
#include "sharing/ShareConfig.h"
#include "sheets/SignInView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#ifndef LUMIVALE_VERSION
// A fallback for a build that passes no version. Whatever the build passes must be a quoted
// string, since versionTitle wraps it in QStringLiteral, which takes literals only.
#define LUMIVALE_VERSION ""
#endif
#ifndef LUMIVALE_BUILD
#define LUMIVALE_BUILD ""
#endif

namespace lumivale {

namespace {

QVBoxLayout* tabStack(QWidget* tab, int spacing) {
    auto* stack = new QVBoxLayout(tab);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(spacing);
    return stack;
}

QLabel* headline(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::headlineFont());
    return label;
}

// Plain text matters here: these labels also carry the account's email and error messages, which
// must show as they are and not be read as markup.
QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::calloutFont());
    label->setWordWrap(true);
    Theme::setTextColour(label, Theme::secondaryText());
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    Theme::setTextColour(line, Theme::panel().lighter(160));
    return line;
}

} // namespace

// Qt::Window keeps this a window of its own even when it has a parent; without it the widget would
// be drawn inside the parent.
SettingsWindow::SettingsWindow(Settings& settings, FileManager& files, QString backupsFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), files_(files), backupsFolder_(std::move(backupsFolder)) {
    setWindowTitle(tr("Lumivale Preferences"));
    setFixedSize(500, 460);
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    tabs_->setIconSize(QSize(18, 18));
    tabs_->addTab(accountTab(), Icons::symbol("person.crop.circle"), tr("Account"));
    tabs_->addTab(editingTab(), Icons::symbol("slider.horizontal.3"), tr("Editing"));
    tabs_->addTab(updatesTab(), Icons::symbol("arrow.down.circle"), tr("Updates"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(tabs_);
    // Closes with the keys of every other window here.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(key, this);
        // WindowShortcut makes the keys work wherever the focus is in this window, a text field
        // included.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

QString SettingsWindow::versionTitle() {
    return QStringLiteral("Lumivale %1 (%2)").arg(QStringLiteral(LUMIVALE_VERSION), QStringLiteral(LUMIVALE_BUILD));
}

// Takes the catalog file's own folder, made absolute first: "/photos/main.catalog" gives
// "/photos/Backups". It only builds the path; showBackups makes the folder.
QString SettingsWindow::backupsFolderOf(const QString& catalogPath) {
    return QFileInfo(catalogPath).absoluteDir().filePath(QStringLiteral("Backups"));
}

// Builds both pages at once and picks one at the end. The order counts: showAccount uses the
// labels, the first field and the stack, so each must be assigned before it is first called and
// before a signal can reach it.
QWidget* SettingsWindow::accountTab() {
    auto* pages = new QStackedWidget;
    accountPages_ = pages;

    auto* signedOut = new QWidget;
    auto* outStack = tabStack(signedOut, 14);
    outStack->addWidget(headline(tr("Lumivale account")));
    // Why the session ended, when the server ended it; gone with the next sign-in or "Sign Out".
    signedOutReason_ = note(QString());
    Theme::setTextColour(signedOutReason_, Theme::destructive());
    signedOutReason_->hide();
    outStack->addWidget(signedOutReason_);
    // With sharing not set up there is no form to sign in with, only the message saying so. The
    // form reports success through the callback, which switches the page.
    if (ShareConfig::isSetUp()) outStack->addWidget(new SignInView([this] { showAccount(true); }));
    else outStack->addWidget(note(ShareConfig::notSetUpMessage));
    outStack->addStretch(1);

    auto* signedIn = new QWidget;
    auto* inStack = tabStack(signedIn, 14);
    auto* who = new QHBoxLayout;
    auto* whoTexts = new QVBoxLayout;
    whoTexts->setSpacing(2);
    whoTexts->addWidget(headline(tr("Signed in")));
    // Empty until showAccount fills in the session's email.
    accountEmail_ = note(QString());
    whoTexts->addWidget(accountEmail_);

    who->addLayout(whoTexts);
    who->addStretch(1);
    auto* signOut = new QPushButton(tr("Sign Out"));
    // It asks nothing, so neither Return nor a sign-in leaves the keys on it.
    signOut->setAutoDefault(false);
    who->addWidget(signOut);
    inStack->addLayout(who);
    keyringNote_ = note(Account::keptInMemoryOnlyMessage());
    inStack->addWidget(keyringNote_);
    inStack->addWidget(divider());
    auto* form = new QFormLayout;
    // The field is filled before its signal is connected below, so showing the stored name writes
    // nothing. A missing setting reads as an empty name.
    auto* by = new QLineEdit(settings_.text(QStringLiteral("shareBy")).value_or(QString()));
    accountFirstField_ = by;
    by->setPlaceholderText(tr("Your name or studio"));
    auto* downloads = new QComboBox;
    downloads->addItems({tr("Web size (2560 pixels)"), tr("Full size as well")});
    // The item order is part of the setting's meaning: index 0 is web size and index 1 adds full
    // size. The activated handler below stores index == 1, so reordering the items would turn the
    // stored choice round.
    downloads->setCurrentIndex(settings_.boolReading(QStringLiteral("shareFullSize")) ? 1 : 0);
    form->addRow(tr("Shown on albums as"), by);
    form->addRow(tr("Downloads by default"), downloads);
    inStack->addLayout(form);
    auto* saveRow = new QHBoxLayout;
    auto* save = new QPushButton(tr("Save to Account"));
    auto* saved = new QWidget;
    auto* savedLine = new QHBoxLayout(saved);
    savedLine->setContentsMargins(0, 0, 0, 0);
    savedLine->setSpacing(4);
    auto* savedMark = new QLabel;
    savedMark->setPixmap(Icons::symbol(QStringLiteral("checkmark"), Theme::success()).pixmap(14, 14));
    auto* savedText = new QLabel(tr("Saved"));
    savedText->setFont(Theme::calloutFont());
    Theme::setTextColour(savedText, Theme::success());
    savedLine->addWidget(savedMark);
    savedLine->addWidget(savedText);
    saved->hide();
    saved_ = saved;
    auto* page = new QPushButton(tr("Open Account Page"));
    saveRow->addWidget(save);
    saveRow->addWidget(saved);
    saveRow->addStretch(1);
    saveRow->addWidget(page);
    inStack->addLayout(saveRow);
    auto* saveError = note(QString());
    Theme::setTextColour(saveError, Theme::destructive());
    saveError->hide();
    saveError_ = saveError;
    inStack->addWidget(saveError);
    auto* passwordRow = new QHBoxLayout;
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("New password (8 or more characters)"));
    auto* setPassword = new QPushButton(tr("Set Password"));
    setPassword->setEnabled(false);
    passwordRow->addWidget(password, 1);
    passwordRow->addWidget(setPassword);
    inStack->addLayout(passwordRow);
    auto* passwordNote = note(tr("A password is optional: it lets you sign in without waiting for an email."));
    inStack->addWidget(passwordNote);
    // The outcome of "Set Password" goes under the note, which stays.
    auto* passwordResult = note(QString());
    passwordResult->hide();
    passwordResult_ = passwordResult;
    inStack->addWidget(passwordResult);
    inStack->addStretch(1);

    pages->addWidget(signedOut);
    pages->addWidget(signedIn);
    // The stack stands at page 0 here, so a start with a session counts as a fresh sign-in:
    // outcomes are hidden and the first field gets the focus.
    showAccount(Account::isSignedIn());
    // The tab shows the one session there is: a sign-in or a sign-out anywhere (a link opened from the
    // mail, a renewal the server refused) switches it.
    connect(&AccountNotifier::instance(), &AccountNotifier::changed, this, [this] { showAccount(Account::isSignedIn()); });

    // textEdited comes from the user's typing only, and each keystroke is stored. "Save to
    // Account" can therefore read the name from the settings instead of from the field.
    connect(by, &QLineEdit::textEdited, this, [this](const QString& text) { settings_.setValue(QStringLiteral("shareBy"), text); });
    connect(downloads, &QComboBox::activated, this, [this](int index) { settings_.setValue(QStringLiteral("shareFullSize"), index == 1); });
    // The user asked for this sign-out, so a reason left from an earlier ended session must not
    // stand over the form.
    connect(signOut, &QPushButton::clicked, this, [this] {
        Account::signOut();
        showAccount(false);
        signedOutReason_->hide();
    });
    connect(page, &QPushButton::clicked, this, [] {
        if (ShareConfig::isSetUp()) QDesktopServices::openUrl(QUrl(Account::accountPageURL()));
    });
    // Listens to textChanged, not textEdited, so that emptying the field from code after a success
    // disables the button again.
    connect(password, &QLineEdit::textChanged, setPassword, [setPassword](const QString& text) {
        // Characters as the user sees them, not UTF-16 units.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        // The finder starts at 0, each boundary it returns closes one character, and -1 ends the
        // loop; empty text gives 0. An e followed by a combining accent is two units but one
        // character, so seven such letters count 7 and the button stays off.
        int count = 0;
        while (graphemes.toNextBoundary() >= 0) ++count;
        setPassword->setEnabled(count >= 8);
    });
    // The window and its labels may be gone by the time the account call returns. These pointers
    // then read as null, which the posted step checks before it touches a widget.
    QPointer<QWidget> savedGuard(saved);
    QPointer<QLabel> saveErrorGuard(saveError);
    QPointer<SettingsWindow> windowGuard(this);
    connect(save, &QPushButton::clicked, this, [this, savedGuard, saveErrorGuard, windowGuard] {
        // Both values are read on the main thread and copied into the job, so the worker does not
        // reach into the settings, and an edit made meanwhile does not change what is being sent.
        const QString name = settings_.text(QStringLiteral("shareBy")).value_or(QString());
        const bool fullSize = settings_.boolReading(QStringLiteral("shareFullSize"));
        QThreadPool::globalInstance()->start([savedGuard, saveErrorGuard, windowGuard, name, fullSize] {
            // The true is there only to give attempt a value to return; what follows looks at ok()
            // and the error text.
            const Outcome<bool> outcome = attempt([&] {
                Account::saveProfile(name, fullSize);
                return true;
            });
            // Widgets may be touched on the main thread only, so the outcome is queued there. The
            // application object receives the call because the window itself may no longer exist.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [savedGuard, saveErrorGuard, windowGuard, outcome] {
                if (!savedGuard || !saveErrorGuard || !windowGuard) return;
                // A failure that ended the session is said on the sign-in form the tab now shows.
                if (!outcome.ok() && windowGuard->signedOutBy(outcome.error)) return;
                // A failure says why, as the other account calls here do.
                savedGuard->setVisible(outcome.ok());
                // The old error is cleared on success, so the tick and an error are not shown
                // together.
                saveErrorGuard->setText(outcome.ok() ? QString() : outcome.error);
                saveErrorGuard->setVisible(!outcome.ok());
            }, Qt::QueuedConnection);
        });
    });
    QPointer<QLabel> resultGuard(passwordResult);
    QPointer<QLineEdit> passwordGuard(password);
    // The last outcome goes as soon as the user types again. The clear() after a success is not an
    // edit, so it does not fire this.
    connect(password, &QLineEdit::textEdited, passwordResult, &QLabel::hide);
    connect(setPassword, &QPushButton::clicked, this, [password, resultGuard, passwordGuard, windowGuard] {
        // The text is copied at the click, so what is sent is what stood in the field then, even
        // if the user goes on typing.
        const QString typed = password->text();
        QThreadPool::globalInstance()->start([resultGuard, passwordGuard, windowGuard, typed] {
            const Outcome<bool> outcome = attempt([&] {
                Account::setPassword(typed);
                return true;
            });
            QMetaObject::invokeMethod(QCoreApplication::instance(), [resultGuard, passwordGuard, windowGuard, outcome] {
                if (!resultGuard || !passwordGuard || !windowGuard) return;
                if (!outcome.ok() && windowGuard->signedOutBy(outcome.error)) return;
                // Only a success empties the field; after a failure the typed password stays for
                // another try.
                if (outcome.ok()) passwordGuard->clear();
                resultGuard->setText(outcome.ok() ? tr("Password set") : outcome.error);
                Theme::setTextColour(resultGuard, outcome.ok() ? Theme::success() : Theme::destructive());
                resultGuard->show();
            }, Qt::QueuedConnection);
        });
    });
    return pages;
}

// Called with the error of a failed account call. Still signed in means the failure was an
// ordinary one: it returns false and the caller shows the error itself. Otherwise the error
// becomes the reason on the sign-in form, and true tells the caller to stop.
bool SettingsWindow::signedOutBy(const QString& error) {
    if (Account::isSignedIn()) return false;
    showAccount(false);
    signedOutReason_->setText(error);
    signedOutReason_->show();
    return true;
}

// The argument picks the page, while the email and the keyring note come from the account itself.
// Calling it again with the same value is harmless, which matters because the sign-in form and the
// notifier may both report one sign-in.
void SettingsWindow::showAccount(bool signedIn) {
    const std::optional<AccountSession> session = Account::currentSession();
    accountEmail_->setText(session ? session->email : QString());
    keyringNote_->setVisible(Account::sessionKeptInMemoryOnly());
    // True only when moving from page 0 to page 1, so it must be worked out before
    // setCurrentIndex. A notice that arrives while page 1 is already up leaves "Saved" and the
    // keyboard focus as they are.
    const bool signingIn = signedIn && accountPages_->currentIndex() != 1;
    if (signingIn) {
        // A new session starts with none of the last one's outcomes or reasons on screen.
        signedOutReason_->hide();
        saveError_->hide();
        saved_->hide();
        passwordResult_->hide();
    }
    // The switch comes before the focus call because the field sits on page 1, which is hidden
    // until now.
    accountPages_->setCurrentIndex(signedIn ? 1 : 0);
    // The keys go to the signed-in form's first field, never to "Sign Out".
    if (signingIn) accountFirstField_->setFocus();
}

QWidget* SettingsWindow::editingTab() {
    auto* tab = new QWidget;
    auto* stack = tabStack(tab, 12);
    stack->addWidget(settingToggle(tr("Go to the next photo after rating or flagging"), QStringLiteral("autoAdvance")));
    stack->addWidget(settingToggle(tr("Save a copy of each edit beside the original"), QStringLiteral("writeSidecars")));
    stack->addWidget(note(tr("Writes a small “.lumivale.json” file next to each edited photo, so edits travel with "
                             "the folder. Originals are never changed.")));
    stack->addWidget(divider());
    stack->addWidget(note(tr("Your edits are backed up once a day; the last seven days are kept.")));
    auto* show = new QPushButton(tr("Show Backups in Files"));
    connect(show, &QPushButton::clicked, this, &SettingsWindow::showBackups);
    stack->addWidget(show, 0, Qt::AlignLeft);
    stack->addStretch(1);
    return tab;
}

QWidget* SettingsWindow::updatesTab() {
    auto* tab = new QWidget;
    auto* stack = tabStack(tab, 12);
    stack->addWidget(headline(versionTitle()));
    stack->addWidget(note(tr("This is a development build; it doesn't update itself.")));
    stack->addStretch(1);
    return tab;
}

// Ties the box to the setting both ways: a click writes the key, and a change of that key from
// anywhere is read back into the box.
QCheckBox* SettingsWindow::settingToggle(const QString& title, const QString& key) {
    auto* box = new QCheckBox(title);
    auto show = [this, box, key] {
        // Without the blocker, setChecked would emit toggled and write back the value just read.
        // For a missing key, that would store an off nobody chose.
        const QSignalBlocker blocker(box);
        box->setChecked(settings_.boolValue(key).value_or(false));
    };
    show();
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { settings_.setValue(key, on); });
    // The signal fires for other keys too, hence the comparison. With the box as receiver the
    // connection ends when the box is destroyed, so show does not run on a dead pointer.
    connect(&settings_, &Settings::valueChanged, box, [show, key](const QString& changed) {
        if (changed == key) show();
    });
    return box;
}

void SettingsWindow::showBackups() {
    // A folder that cannot be made is shown all the same; the file manager says what it finds.
    QDir().mkpath(backupsFolder_);
    files_.showFolder(backupsFolder_);
}

} // namespace lumivale
