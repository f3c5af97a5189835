/*
 * Keeps the state of a form that copies photos from a card or folder, and runs the slow work
 * behind it. Choosing a source lists its shoot days, the days decide which photos and folder name
 * are offered, and plan() turns the form into what startImport() copies. Listing cards, listing
 * days and copying run on a thread pool; their results return through the Channel as queued calls,
 * so the sheet's members change on its own thread. closeRequested() leaves the closing itself to
 * whoever receives it.
 */
#include "sheets/CardImportSheet.h"

#include "model/AppModel.h"
#include "model/CountText.h"
#include "model/Dialogs.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "support/BaseName.h"
#include "support/MediumDate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <mutex>

namespace lumivale {

namespace {

const QString parentKey = QStringLiteral("importParent");
const QString backupKey = QStringLiteral("importBackup");
const QString backupOnKey = QStringLiteral("importBackupOn");
const QString separator = QStringLiteral("  \u00B7  ");

// Spaces and tabs only, as the form trims them.
QString trimmedBlanks(const QString& text) {
    // end is one past the last kept character. A space, "a" and a tab give start 1 and end 2, so
    // "a"; blanks alone give an empty string.
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

QString withTilde(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The slash in the test keeps out folders that merely begin alike: with home /home/ab,
    // /home/abc stays whole while /home/ab/x becomes ~/x.
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

} // namespace

// The way back from pool jobs to the sheet. Jobs share ownership of it, so it can outlive the
// sheet. post() and cut() take the same lock, so a sheet being destroyed waits in cut() until a
// post in progress has queued its call.
struct CardImportSheet::Channel {
    std::mutex lock; // guards sheet
    CardImportSheet* sheet;

    explicit Channel(CardImportSheet* owner) : sheet(owner) {}
    // Runs work(sheet) on the sheet's thread, unless the sheet is gone by then. Any thread.
    template <class Work>
    void post(Work work) {
        std::lock_guard guard(lock);
        if (!sheet) return;
        // Qt drops the call when the sheet is deleted before it runs.
        QMetaObject::invokeMethod(
            sheet, [work = std::move(work), target = sheet]() mutable { work(target); }, Qt::QueuedConnection);
    }
    void cut() {
        std::lock_guard guard(lock);
        sheet = nullptr;
    }
};

CardImportSheet::CardImportSheet(AppModel& model, Services services, QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)),
      channel_(std::make_shared<Channel>(this)) {
    // Services left unset are filled in here, so a caller can replace just some of them. The
    // parameter has been moved from by now; read services_ only.
    if (!services_.volumes) services_.volumes = CardImport::systemVolumes();
    if (!services_.dialogs) services_.dialogs = model.dialogs();
    if (!services_.pool) services_.pool = QThreadPool::globalInstance();
    if (!services_.volumeWatch) {
        services_.volumeWatch = std::make_shared<VolumeWatch>();
        services_.volumeWatch->install();
    }
    connect(services_.volumeWatch.get(), &VolumeWatch::changed, this, &CardImportSheet::refreshCards);
    // The date in UTC, as the default folder name has always been.
    const QDate today = services_.today.value_or(QDateTime::currentDateTimeUtc().date());
    folderName_ = today.toString(QStringLiteral("yyyy-MM-dd"));
}

CardImportSheet::CardImportSheet(AppModel& model, QObject* parent) : CardImportSheet(model, Services(), parent) {}

CardImportSheet::~CardImportSheet() {
    abandon();
}

void CardImportSheet::abandon() {
    // Cut first, so nothing a running job posts from here on reaches the sheet. The copy is not
    // waited for: its job holds its own plan, stop flag and channel.
    channel_->cut();
    if (stop_) stop_->store(true);
}

void CardImportSheet::open() {
    chooseFirstCard_ = true;
    refreshCards();
}

void CardImportSheet::refreshCards() {
    // The job gets copies and never the sheet itself, as it may still be running when the sheet is
    // gone.
    auto channel = channel_;
    auto volumes = services_.volumes;
    const int timeout = services_.cardTimeoutMs;
    services_.pool->start([channel, volumes, timeout] {
        QStringList cards = CardImport::cardVolumes(volumes, timeout);
        channel->post([cards](CardImportSheet* sheet) { sheet->installCards(cards); });
    });
}

void CardImportSheet::installCards(const QStringList& cards) {
    if (cards != cards_) {
        cards_ = cards;
        Q_EMIT changed();
    }
    // When the sheet is shown, the first card is chosen unless a source already is.
    if (chooseFirstCard_) {
        // Cleared by the first listing, even an empty one, so a card that turns up later joins the
        // list without being chosen.
        chooseFirstCard_ = false;
        if (!source_ && !cards_.isEmpty()) chooseSource(cards_.first());
    }
}

// ---- Settings --------------------------------------------------------------------------------------------

QString CardImportSheet::parentPath() const {
    return model_.settings().text(parentKey).value_or(QString());
}

void CardImportSheet::setParentPath(const QString& path) {
    if (path == parentPath()) return;
    model_.settings().setValue(parentKey, path);
    Q_EMIT changed();
}

QString CardImportSheet::backupPath() const {
    return model_.settings().text(backupKey).value_or(QString());
}

void CardImportSheet::setBackupPath(const QString& path) {
    if (path == backupPath()) return;
    model_.settings().setValue(backupKey, path);
    Q_EMIT changed();
}

bool CardImportSheet::backupOn() const {
    return model_.settings().boolValue(backupOnKey).value_or(false);
}

void CardImportSheet::setBackupOn(bool on) {
    // backupOn() is false for a missing key too, so comparing values alone would skip storing a
    // first false.
    if (on == backupOn() && model_.settings().contains(backupOnKey)) return;
    model_.settings().setValue(backupOnKey, on);
    Q_EMIT changed();
}

// ---- Form ------------------------------------------------------------------------------------------------

void CardImportSheet::setChosenDay(const QString& day) {
    if (day == chosenDay_) return;
    chosenDay_ = day;
    // The folder name follows the day only while it has the form of a date; another name stays. An
    // empty day, meaning everything, leaves it alone.
    if (!day.isEmpty() && hasDateShape(folderName_)) folderName_ = day;
    Q_EMIT changed();
}

void CardImportSheet::setFolderName(const QString& name) {
    if (name == folderName_) return;
    folderName_ = name;
    Q_EMIT changed();
}

void CardImportSheet::setRename(bool on) {
    if (on == rename_) return;
    rename_ = on;
    Q_EMIT changed();
}

void CardImportSheet::setPrefix(const QString& prefix) {
    if (prefix == prefix_) return;
    prefix_ = prefix;
    Q_EMIT changed();
}

// Tests the form alone, so a month 99 passes. \z demands the very end of the string, where $ would
// also accept a line break after the date.
bool CardImportSheet::hasDateShape(const QString& name) {
    static const QRegularExpression shape(QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}\\z"));
    return shape.match(name).hasMatch();
}

QString CardImportSheet::defaultParent() const {
    const QString parent = parentPath();
    if (!parent.isEmpty()) return parent;
    if (services_.picturesFolder) return *services_.picturesFolder;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString CardImportSheet::parentLabel() const {
    return withTilde(defaultParent());
}

QString CardImportSheet::backupLabel() const {
    const QString path = backupPath();
    return path.isEmpty() ? tr("Not chosen") : withTilde(path);
}

QString CardImportSheet::sourceLabel(const QString& path) const {
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    if (count_ < 1) return name + separator + tr("no photos found");
    return name + separator + CountText::photos(count_);
}

QString CardImportSheet::sourceText() const {
    return source_ ? sourceLabel(*source_) : tr("Nothing chosen");
}

QString CardImportSheet::shootDayLabel(const QString& day, const QLocale& locale) {
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? mediumDate(date, locale) : day;
}

qint64 CardImportSheet::toCopy() const {
    // An empty day stands for the whole source. A day not among the shoots counts 0, which keeps
    // canImport() false.
    if (chosenDay_.isEmpty()) return count_;
    for (const auto& shoot : shoots_)
        if (shoot.day == chosenDay_) return shoot.count;
    return 0;
}

QString CardImportSheet::cleanFolderName() const {
    return cleanBaseName(folderName_);
}

// The prefix matters only when renaming is on, and the backup folder only when backup is on.
bool CardImportSheet::canImport() const {
    // The cleaned names are the ones that would be made: ".." or a name of dots leaves nothing to make.
    return !working_ && source_ && toCopy() > 0 && !cleanFolderName().isEmpty() &&
           (!rename_ || !cleanBaseName(trimmedBlanks(prefix_)).isEmpty()) && (!backupOn() || !backupPath().isEmpty());
}

std::vector<CardImportSheet::DayChoice> CardImportSheet::dayChoices(const QLocale& locale) const {
    std::vector<DayChoice> choices;
    // With fewer than two shoots there is nothing to choose. Shoots of 120 and 30 photos give
    // three entries, the last with 150 and an empty day, which toCopy() and plan() take as no
    // limit. "Latest" goes to the first shoot, so the list must come newest first.
    if (shoots_.size() < 2) return choices;
    for (size_t i = 0; i < shoots_.size(); ++i) {
        const QString lead = i == 0 ? tr("Latest shoot: ") : QString();
        choices.push_back({lead + shootDayLabel(shoots_[i].day, locale) + separator +
                               CountText::photos(shoots_[i].count),
                           shoots_[i].day});
    }
    choices.push_back({tr("Everything on the card") + separator + CountText::photos(count_), QString()});
    return choices;
}

QString CardImportSheet::daysCaption() const {
    return tr("This card holds photos from ") + QString::number(qint64(shoots_.size())) +
           tr(" different days. Each shoot can go in a folder of its own.");
}

QString CardImportSheet::renameCaption() const {
    return tr("They become ") + (prefix_.isEmpty() ? tr("name") : prefix_) +
           tr("-0001, -0002\u2026 in the order they were shot.");
}

QString CardImportSheet::progressLabel() const {
    return tr("Copying ") + QString::number(done_) + tr(" of ") + QString::number(total_);
}

std::optional<QString> CardImportSheet::pickFolder(const QString& message) {
    Dialogs::FolderPanel panel;
    panel.message = message;
    auto chosen = services_.dialogs->chooseFolder(panel);
    // A cancelled panel and an empty path both give no value, so the callers leave the source or
    // setting as it was.
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    return chosen;
}

void CardImportSheet::chooseAnotherFolder() {
    if (auto folder = pickFolder(tr("Choose the card or folder to copy from"))) chooseSource(*folder);
}

void CardImportSheet::changeParent() {
    if (auto folder = pickFolder(tr("Choose where shoots are kept"))) setParentPath(*folder);
}

void CardImportSheet::chooseBackup() {
    if (auto folder = pickFolder(tr("Choose a folder on another drive"))) setBackupPath(*folder);
}

// ---- Source and days -------------------------------------------------------------------------------------

void CardImportSheet::chooseSource(const QString& path) {
    // Set before the listing starts, because installDays() compares against it. Clearing the count
    // and shoots makes toCopy() 0, so canImport() stays false until the new days arrive.
    source_ = path;
    count_ = 0;
    shoots_.clear();
    Q_EMIT changed();
    listDays(path);
}

void CardImportSheet::listDays(const QString& path) {
    auto channel = channel_;
    services_.pool->start([channel, path] {
        auto days = CardImport::days(path);
        channel->post([path, days = std::move(days)](CardImportSheet* sheet) mutable {
            sheet->installDays(path, std::move(days));
        });
    });
}

void CardImportSheet::installDays(const QString& path, std::vector<CardImport::ShootDay> days) {
    // A listing of a source that is no longer chosen is dropped, whatever order listings end in.
    if (source_ != path) return;
    shoots_ = std::move(days);
    count_ = 0;
    for (const auto& shoot : shoots_) count_ += shoot.count;
    // Two or more shoots preselect the first; a single one needs no choice. Shoots of 120 and 30
    // give a count_ of 150 but a toCopy() of 120.
    chosenDay_ = shoots_.size() >= 2 ? shoots_.front().day : QString();
    if (!shoots_.empty() && hasDateShape(folderName_)) folderName_ = shoots_.front().day;
    Q_EMIT changed();
}

// ---- Import ------------------------------------------------------------------------------------------------

std::optional<CardImportPlan> CardImportSheet::plan() const {
    if (!source_) return std::nullopt;
    const QString folder = cleanFolderName();
    // Parent /photos and folder Trip give /photos/Trip; the backup uses the same folder name under
    // its own parent.
    CardImportPlan plan(*source_, QDir(defaultParent()).filePath(folder));
    if (backupOn() && !backupPath().isEmpty()) plan.backup = QDir(backupPath()).filePath(folder);
    if (rename_) plan.renamePrefix = prefix_;
    if (!chosenDay_.isEmpty()) plan.days = QSet<QString>{chosenDay_};
    return plan;
}

void CardImportSheet::startImport() {
    auto planned = plan();
    if (!planned || working_) return;
    // Kept so that finishImport() opens the folder this copy went to, even if the form changes
    // meanwhile.
    running_ = planned;
    working_ = true;
    message_.reset();
    done_ = 0;
    total_ = toCopy();
    Q_EMIT changed();

    // A new flag for each import, shared with the job and atomic because the sheet raises it while
    // a pool thread reads it. The job looks at it when the copy reports progress.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    auto channel = channel_;
    services_.pool->start([channel, stop, plan = *planned] {
        // Stays empty when run() throws a std::exception. It is posted all the same, so working_
        // is cleared after such a failure too.
        std::optional<CardImportResult> result;
        try {
            result = CardImport::run(plan, [&](qint64 done, qint64 total) {
                channel->post([done, total](CardImportSheet* sheet) { sheet->setProgress(done, total); });
                return !stop->load();
            });
        } catch (const std::exception&) {
            // The reason is not shown: the message says what the user can do.
        }
        channel->post([result](CardImportSheet* sheet) { sheet->finishImport(result); });
    });
}

void CardImportSheet::setProgress(qint64 done, qint64 total) {
    // Progress counts only while a copy is under way, and repeated numbers are not announced.
    if (!working_ || (done == done_ && total == total_)) return;
    done_ = done;
    total_ = total;
    Q_EMIT changed();
}

void CardImportSheet::stopOrCancel() {
    if (working_) {
        // This only asks the copy to stop; the sheet keeps its working state until finishImport()
        // runs.
        if (stop_) stop_->store(true);
        return;
    }
    Q_EMIT closeRequested();
}

// Turns a result into the message and the two decisions finishImport() acts on: opening the folder
// and closing. The order of the tests matters: failures come first, so they are told even when
// other photos were copied, and skipped photos are mentioned only when none were copied or failed.
CardImportSheet::Outcome CardImportSheet::outcome(const std::optional<CardImportResult>& result) {
    if (!result) return {tr("The photos couldn't be copied. Is there room on the drive?"), false, false};
    if (!result->failed.isEmpty()) {
        // Four failures show four names; six show the first four and an ellipsis.
        const QStringList shown = result->failed.mid(0, 4);
        QString text = QString::number(result->copied) + tr(" copied. ") + QString::number(result->failed.size()) +
                       tr(" couldn't be copied: ") + shown.join(QStringLiteral(", "));
        if (result->failed.size() >= 5) text += QChar(0x2026);
        return {text, result->copied > 0, false};
    }
    if (result->copied > 0) return {std::nullopt, true, true};
    if (result->skipped > 0)
        return {tr("All ") + QString::number(result->skipped) + tr(" were already there."), true, true};
    return {tr("Nothing was copied."), false, false};
}

void CardImportSheet::finishImport(const std::optional<CardImportResult>& result) {
    // Cleared before changed(), so a receiver that asks canImport() no longer finds a copy in
    // progress.
    working_ = false;
    stop_.reset();
    const Outcome next = outcome(result);
    message_ = next.message;
    Q_EMIT changed();
    if (next.openFolder && running_) model_.openFolder(running_->destination);
    if (next.close) Q_EMIT closeRequested();
}

} // namespace lumivale
