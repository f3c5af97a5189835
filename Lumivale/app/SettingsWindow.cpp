#include "app/SettingsWindow.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/FileManager.h"
#include "model/Settings.h"

#include <QCheckBox>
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
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

QString SettingsWindow::versionTitle() {
    return QStringLiteral("Lumivale %1 (%2)").arg(QStringLiteral(LUMIVALE_VERSION), QStringLiteral(LUMIVALE_BUILD));
}

QString SettingsWindow::backupsFolderOf(const QString& catalogPath) {
    return QFileInfo(catalogPath).absoluteDir().filePath(QStringLiteral("Backups"));
}

QWidget* SettingsWindow::accountTab() {
    auto* tab = new QWidget;
    auto* stack = tabStack(tab, 14);
    stack->addWidget(headline(tr("Lumivale account")));
    stack->addStretch(1);
    return tab;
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

QCheckBox* SettingsWindow::settingToggle(const QString& title, const QString& key) {
    auto* box = new QCheckBox(title);
    auto show = [this, box, key] {
        const QSignalBlocker blocker(box);
        box->setChecked(settings_.boolValue(key).value_or(false));
    };
    show();
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { settings_.setValue(key, on); });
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
