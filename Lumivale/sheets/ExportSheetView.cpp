/*
 * Shows an export sheet's state as a dialog and sends the user's input back to it. The ExportSheet
 * object holds the settings and runs the export, while the code here holds widgets and little
 * state of its own. Control goes round in one direction: a widget signal calls a setter on the
 * sheet, the sheet's change signals call refresh(), and refresh() rewrites the widgets from the
 * sheet. build() has to run before the first refresh(), which touches the widgets it creates.
 * Because refresh() can run at almost any moment, it blocks slider signals and leaves a field
 * alone while someone is typing in it.
 */
#include "sheets/ExportSheetView.h"

#include "controls/ElidedLabel.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "sheets/FileDialogPanels.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// With an inset of 22 on both sides, the rows have 460 - 2 * 22 = 416 pixels of width to share.
constexpr int sheetWidth = 460;
constexpr int inset = 22;
constexpr int rowSpacing = 14;
constexpr int numberFieldWidth = 150;

// Formats without thousands separators, so an edge of 12000 reads "12000" and not "12,000", which
// is easier to edit in place. The decimal point still follows the user's locale, and the parse
// functions below use the same locale, so text shown in a field can be read back.
QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString integerText(int value) { return numberLocale().toString(value); }

// At most `digits` fraction digits, trailing zeros dropped.
QString decimalText(double value, int digits) {
    const QLocale locale = numberLocale();
    QString text = locale.toString(value, 'f', digits);
    const QString point = locale.decimalPoint();
    // Zeros may go only when there is a decimal point, or "100" would shrink to "1". With two
    // digits, 2.5 is first "2.50" and ends as "2.5", while 12 goes from "12.00" to "12." and then
    // loses the point too.
    if (text.contains(point)) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

// Takes a plain integer first, then falls back to a decimal number with its fraction cut off, so
// "2048.7" gives 2048. Text that is no number gives nullopt, which callers treat as "keep the
// stored value".
std::optional<int> parseInteger(const QString& text) {
    bool ok = false;
    const QLocale locale = numberLocale();
    const int value = locale.toInt(text.trimmed(), &ok);
    if (ok) return value;
    const double number = locale.toDouble(text.trimmed(), &ok);
    // The bound lies just under the largest 32-bit int, 2147483647, because converting a double
    // outside the int range is undefined behaviour.
    if (ok && std::isfinite(number) && std::abs(number) < 2.0e9) return int(number);
    return std::nullopt;
}

// Same contract as parseInteger(), but the fraction is kept. Infinity and NaN are refused along
// with text that isn't a number.
std::optional<double> parseDecimal(const QString& text) {
    bool ok = false;
    const double value = numberLocale().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(value)) return value;
    return std::nullopt;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text stops QLabel from guessing the format, so a string with angle brackets in it
    // appears as written instead of as rich text.
    label->setTextFormat(Qt::PlainText);
    Theme::setTextColour(label, Theme::secondaryText());
    return label;
}

QFormLayout* formLayout(QWidget* section) {
    auto* form = new QFormLayout(section);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the widget's foreground colour, which is why the text colour
    // is what gets set here.
    Theme::setTextColour(line, Theme::panel().lighter(140));
    return line;
}

// Lays widgets side by side in a holder of their own, so a form can treat them as one field. A
// null entry stands for a stretch at that position: {a, nullptr, b} pushes b to the right edge.
// With `stretch` left on, a final stretch keeps the widgets together at the left; pass false when
// one of them should fill the row.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretch = true) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* widget : widgets) {
        if (widget) layout->addWidget(widget);
        else layout->addStretch(1);
    }
    if (stretch) layout->addStretch(1);
    return holder;
}

// Stores each case's integer value as item data beside its label. Handlers read the choice back
// with currentData() and refresh() finds it with findData(), so neither depends on the order of
// the items.
template <class T>
void setComboItems(QComboBox* combo, const std::vector<T>& cases, QString (*label)(T)) {
    for (T value : cases) combo->addItem(label(value), QVariant::fromValue(int(value)));
}

// Sets the text unless the field is being typed in or already shows it.
void showText(QLineEdit* field, const QString& text) {
    // refresh() may run after each key press, and rewriting the field then would move the cursor
    // or replace half-typed text. Handlers that want the stored value shown at once must clear the
    // modified flag first, as the editingFinished ones do.
    if (field->hasFocus() && field->isModified()) return;
    // Setting identical text would still reset the cursor and the undo history.
    if (field->text() == text) return;
    field->setText(text);
    if (!field->hasFocus()) field->setCursorPosition(0); // a long text shows its beginning
}

} // namespace

// The sheet is a child of the dialog and is destroyed with it. The first refresh() comes after
// build() since it needs the widgets, and fitHeight() comes last since it measures the rows that
// refresh() has shown or hidden.
ExportSheetView::ExportSheetView(QList<Photo> photos, QHash<QString, EditRecipe> recipes,
                                 ExportSheet::Services services, QWidget* parent)
    : QDialog(parent), sheet_(new ExportSheet(std::move(photos), std::move(recipes), std::move(services), this)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(sheet_->title());
    build();
    connect(sheet_, &ExportSheet::settingsChanged, this, &ExportSheetView::refresh);
    connect(sheet_, &ExportSheet::stateChanged, this, &ExportSheetView::refresh);
    // The dialog doesn't decide by itself when an export or a cancel is over; it closes here once
    // the sheet asks for it.
    connect(sheet_, &ExportSheet::dismissRequested, this, [this] { done(QDialog::Accepted); });
    refresh();
    fitHeight(); // before it shows, so it is placed at its own height
}

// Takes the model's target photos and their recipes as they are at this moment; what is targeted
// later doesn't reach the sheet through this constructor.
ExportSheetView::ExportSheetView(AppModel& model, ExportSheet::Services services, QWidget* parent)
    : ExportSheetView(model.targetPhotos(), model.recipesOf(model.targetPhotos()), std::move(services), parent) {}

ExportSheet::Services ExportSheetView::appServices(AppModel& model, QWidget* window,
                                                   std::shared_ptr<FileManager> fileManager) {
    ExportSheet::Services services;
    // Only the address is passed on, so the settings object has to outlive every sheet that uses
    // these services.
    services.settings = &model.settings();
    services.panels = std::make_shared<FileDialogPanels>(window);
    services.fileManager = std::move(fileManager);
    // The catalog is fetched once, when the services are made, and kept in the lambda. With no
    // catalog the answer is an empty list, so callers needn't test for one.
    services.libraryFiles = [catalog = model.catalog()](const QString& folder) {
        return catalog ? catalog->photoFilesIn(folder) : QStringList();
    };
    return services;
}

// Escape arrives here through QDialog. The base reject() is deliberately not called: the sheet
// chooses between stopping a run and closing, and the dialog goes away only when dismissRequested
// comes back. The left button takes the same path.
void ExportSheetView::reject() { sheet_->stopOrClose(); }

int ExportSheetView::heightLimit() const {
    // Never so short that only the buttons show, whatever the window it sits on.
    constexpr int least = 320;
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    // A parent window 250 high still gives 320, and one 900 high gives 900. The screen is applied
    // afterwards and wins, so on a screen with 800 available the 900 becomes 800. Without a parent
    // only the screen limits the height.
    int limit = over ? std::max(least, over->height()) : QWIDGETSIZE_MAX;
    if (const QScreen* screen = this->screen()) limit = std::min(limit, screen->availableGeometry().height());
    return limit;
}

// Gives the dialog the height its visible rows need, cut to heightLimit(); beyond that the rows
// scroll. It must be called again after rows appear or vanish, because the height is fixed and
// won't follow by itself.
void ExportSheetView::fitHeight() {
    QWidget* content = scroll_->widget();
    // Row visibility may have changed just before, and activating the layout makes the size hint
    // below reflect that.
    content->layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    // Added up by hand because a QScrollArea caps its own size hint and would ask for too little.
    // With content 600 high and a button bar of 32, this is 22 + 600 + 14 + 32 + 22 = 690.
    const int wanted = margins.top() + content->sizeHint().height() + layout()->spacing() +
                       bottomBar_->sizeHint().height() + margins.bottom();
    const int height = std::min(wanted, heightLimit());
    setFixedHeight(height);
}

void ExportSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Naming is prepared only when the program itself shows the dialog.
    if (event->spontaneous()) return;
    sheet_->prepareNaming();
    // The dialog already counts as visible here, so this refresh() also fits the height to
    // whatever prepareNaming() changed.
    refresh();
}

void ExportSheetView::closeEvent(QCloseEvent* event) {
    // The window's own close button: a run under way stops as with "Stop", and the sheet goes.
    if (closing_) return QDialog::closeEvent(event);
    // Set before stop() and done(), so a close event that arrives while those run takes the plain
    // QDialog path above and doesn't stop the sheet a second time.
    closing_ = true;
    sheet_->stop();
    event->accept();
    done(QDialog::Rejected);
}

// ---- Building ---------------------------------------------------------------------------------------------

void ExportSheetView::build() {
    setFixedWidth(sheetWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(inset, inset, inset, inset);
    outer->setSpacing(rowSpacing);
    // Everything above the buttons scrolls when the sheet is taller than the window it sits on.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the content take the viewport's width, which matters because the horizontal scroll bar
    // is switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(3);
    title_ = new QLabel(header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::titleFont());
    summary_ = new ElidedLabel(header);
    Theme::setTextColour(summary_, Theme::secondaryText());
    summary_->setFont(Theme::calloutFont());
    headerLayout->addWidget(title_);
    headerLayout->addWidget(summary_);
    layout->addWidget(header);

    presetButton_ = new QToolButton(this);
    presetButton_->setText(QStringLiteral("Preset"));
    presetButton_->setToolTip(QStringLiteral("Keep a set of export settings under a name: Web, Print, Client full size"));
    presetButton_->setPopupMode(QToolButton::InstantPopup);
    presetButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* presetMenu = new QMenu(presetButton_);
    presetButton_->setMenu(presetMenu);
    // The menu is filled each time it opens, so it lists the presets as they are stored then.
    connect(presetMenu, &QMenu::aboutToShow, this, &ExportSheetView::fillPresetMenu);
    layout->addWidget(row(this, {presetButton_}));

    layout->addWidget(buildFormatSection());
    layout->addWidget(divider(this));
    layout->addWidget(buildSizeSection());
    layout->addWidget(divider(this));
    layout->addWidget(buildWatermarkSection());
    layout->addWidget(divider(this));
    layout->addWidget(buildNamingSection());

    example_ = new ElidedLabel(this);
    example_->setFont(Theme::captionFont());
    Theme::setTextColour(example_, Theme::secondaryText());
    layout->addWidget(example_);
    layout->addWidget(buildStatusRows());
    // Takes up spare height, so the rows stay at the top rather than spreading out.
    layout->addStretch(1);
    // QScrollArea expects the widget's layout to be in place before setWidget(). The button bar is
    // added to the outer layout instead, so it stays in view while the rows scroll.
    scroll_->setWidget(content);
    outer->addWidget(scroll_, 1);
    outer->addWidget(buildBottomBar());

    // One label column for the four sections, as one form would have.
    const QList<QFormLayout*> forms{formatForm_, sizeForm_, watermarkForm_, namingForm_};
    // The four forms are separate layouts and would each size their own label column. The first
    // pass finds the widest label and the second gives that width to all: if the widest needs 120
    // pixels, the short "Size" gets 120 as well and the fields line up.
    int labelWidth = 0;
    for (QFormLayout* form : forms)
        for (int i = 0; i < form->rowCount(); ++i)
            if (QLayoutItem* item = form->itemAt(i, QFormLayout::LabelRole); item && item->widget())
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
    for (QFormLayout* form : forms)
        for (int i = 0; i < form->rowCount(); ++i)
            if (QLayoutItem* item = form->itemAt(i, QFormLayout::LabelRole); item && item->widget()) {
                item->widget()->setMinimumWidth(labelWidth);
                // The form's own label alignment places the label within its cell. Once a label is
                // widened its text needs the alignment too, or short labels would sit at the left
                // of the column.
                if (auto* label = qobject_cast<QLabel*>(item->widget())) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
}

QWidget* ExportSheetView::buildFormatSection() {
    auto* section = new QWidget(this);
    formatForm_ = formLayout(section);
    format_ = new QComboBox(section);
    setComboItems(format_, ExportFormats::all(), &ExportFormats::label);
    // QComboBox emits activated for a user's choice but not for setCurrentIndex(), so refresh()
    // can set the index without writing to the sheet. The other combo boxes rely on this as well.
    connect(format_, &QComboBox::activated, this,
            [this] { sheet_->setFormat(ExportFormat(format_->currentData().toInt())); });
    formatForm_->addRow(QStringLiteral("Format"), format_);

    quality_ = new QSlider(Qt::Horizontal, section);
    quality_->setRange(40, 100);
    quality_->setSingleStep(1);
    qualityValue_ = secondaryLabel(QString(), section);
    qualityValue_->setFont(Theme::monospacedCalloutFont());
    // A fixed width keeps the slider from changing length as the number beside it gains or loses a
    // digit.
    qualityValue_->setFixedWidth(28);
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only a move writes: a stored 87.6 stays 87.6 until then.
    connect(quality_, &QSlider::valueChanged, this, [this](int value) { sheet_->setQuality(value); });
    formatForm_->addRow(QStringLiteral("Quality"), row(section, {quality_, qualityValue_}, false));

    color_ = new QComboBox(section);
    color_->addItem(QStringLiteral("sRGB (safest for sharing)"));
    color_->addItem(QStringLiteral("Display P3 (wide color)"));
    // The index carries the meaning here, so the order of the two items above matters: 0 is sRGB
    // and 1 is wide colour. refresh() uses the same numbers.
    connect(color_, &QComboBox::activated, this, [this](int index) { sheet_->setWideColor(index == 1); });
    formatForm_->addRow(QStringLiteral("Color"), color_);
    return section;
}

QWidget* ExportSheetView::buildSizeSection() {
    auto* section = new QWidget(this);
    sizeForm_ = formLayout(section);
    size_ = new QComboBox(section);
    size_->addItem(QStringLiteral("Full size"));
    size_->addItem(QStringLiteral("Resize"));
    // As with the colour, position decides: index 1 means resize, and it must agree with
    // refresh().
    connect(size_, &QComboBox::activated, this, [this](int index) { sheet_->setResize(index == 1); });
    sizeForm_->addRow(QStringLiteral("Size"), size_);

    resizeMode_ = new QComboBox(section);
    setComboItems(resizeMode_, ResizeModes::all(), &ResizeModes::label);
    resizeMode_->setToolTip(
        QStringLiteral("A photo already smaller than this is left at its own size: nothing is ever enlarged"));
    connect(resizeMode_, &QComboBox::activated, this,
            [this] { sheet_->setResizeMode(ResizeMode(resizeMode_->currentData().toInt())); });
    sizeForm_->addRow(QStringLiteral("Resize by"), resizeMode_);

    // This one field serves all five resize modes. refresh() fills it and renames its label and
    // unit for the current mode, and the second field with its times sign appears only for "fit".
    edgeField_ = new QLineEdit(section);
    edgeField_->setFixedWidth(numberFieldWidth);
    fitTimes_ = secondaryLabel(QStringLiteral("\u00d7"), section);
    fitHeightField_ = new QLineEdit(section);
    fitHeightField_->setFixedWidth(70);
    fitHeightField_->setAccessibleName(QStringLiteral("Height"));
    // With a validator set, QLineEdit emits editingFinished only for text the validator accepts.
    fitHeightField_->setValidator(new QIntValidator(fitHeightField_));
    edgeUnit_ = secondaryLabel(QString(), section);
    modeRow_ = row(section, {edgeField_, fitTimes_, fitHeightField_, edgeUnit_});
    modeLabel_ = new QLabel(section);
    modeLabel_->setTextFormat(Qt::PlainText);
    sizeForm_->addRow(modeLabel_, modeRow_);
    connect(edgeField_, &QLineEdit::editingFinished, this, [this] {
        const QString text = edgeField_->text();
        // The current mode decides which setting the text belongs to and how it is read. "12.5"
        // becomes 12 for the three pixel modes but stays 12.5 for megapixels and percent. Text
        // that can't be read writes nothing.
        switch (sheet_->resizeMode()) {
        case ResizeMode::longEdge:
            if (const auto v = parseInteger(text)) sheet_->setLongEdge(*v);
            break;
        case ResizeMode::shortEdge:
            if (const auto v = parseInteger(text)) sheet_->setShortEdge(*v);
            break;
        case ResizeMode::fit:
            if (const auto v = parseInteger(text)) sheet_->setFitWidth(*v);
            break;
        case ResizeMode::megapixels:
            if (const auto v = parseDecimal(text)) sheet_->setMegapixels(*v);
            break;
        case ResizeMode::percent:
            if (const auto v = parseDecimal(text)) sheet_->setPercent(*v);
            break;
        }
        // Clearing the flag lets showText() replace the text even while the field keeps focus, as
        // after Enter. The refresh() is called directly so that rejected input such as "abc" gives
        // way to the stored value even when no setter ran.
        edgeField_->setModified(false);
        refresh();
    });
    connect(fitHeightField_, &QLineEdit::editingFinished, this, [this] {
        if (const auto v = parseInteger(fitHeightField_->text())) sheet_->setFitHeight(*v);
        fitHeightField_->setModified(false);
        refresh();
    });

    resolution_ = new QLineEdit(section);
    resolution_->setFixedWidth(numberFieldWidth);
    resolution_->setValidator(new QIntValidator(resolution_));
    resolutionHint_ = secondaryLabel(QString(), section);
    resolutionHint_->setWordWrap(true);
    auto* resolutionRow = row(section, {resolution_, resolutionHint_});
    auto* resolutionLabel = new QLabel(QStringLiteral("Resolution"), section);
    const QString resolutionHelp = QStringLiteral("Written into the file for print programs. It doesn't change the pixels.");
    resolutionRow->setToolTip(resolutionHelp);
    resolutionLabel->setToolTip(resolutionHelp);
    sizeForm_->addRow(resolutionLabel, resolutionRow);
    connect(resolution_, &QLineEdit::editingFinished, this, [this] {
        if (const auto v = parseInteger(resolution_->text())) sheet_->setResolution(*v);
        resolution_->setModified(false);
        refresh();
    });

    sharpening_ = new QComboBox(section);
    setComboItems(sharpening_, OutputSharpenings::all(), &OutputSharpenings::label);
    connect(sharpening_, &QComboBox::activated, this,
            [this] { sheet_->setSharpening(OutputSharpening(sharpening_->currentData().toInt())); });
    sizeForm_->addRow(QStringLiteral("Sharpen for output"), sharpening_);

    metadata_ = new QComboBox(section);
    setComboItems(metadata_, ExportMetadatas::all(), &ExportMetadatas::label);
    connect(metadata_, &QComboBox::activated, this,
            [this] { sheet_->setMetadata(ExportMetadata(metadata_->currentData().toInt())); });
    sizeForm_->addRow(QStringLiteral("Metadata"), metadata_);
    return section;
}

QWidget* ExportSheetView::buildWatermarkSection() {
    auto* section = new QWidget(this);
    watermarkForm_ = formLayout(section);
    watermark_ = new QLineEdit(section);
    watermark_->setPlaceholderText(QStringLiteral("None (your name or studio)"));
    // textEdited reports typing but not setText(), so refresh() filling this field doesn't come
    // back as an edit. The folder name and pattern fields work the same way.
    connect(watermark_, &QLineEdit::textEdited, this, [this](const QString& text) { sheet_->setWatermark(text); });
    watermarkForm_->addRow(QStringLiteral("Watermark"), watermark_);

    logoName_ = new ElidedLabel(section);
    removeLogo_ = new QPushButton(QStringLiteral("Remove"), section);
    // Push buttons in a QDialog are auto-default, and one that has focus would take Enter over
    // from the export button. This is switched off for the dialog's other push buttons too.
    removeLogo_->setAutoDefault(false);
    auto* chooseLogo = new QPushButton(QStringLiteral("Choose\u2026"), section);
    chooseLogo->setAutoDefault(false);
    connect(removeLogo_, &QPushButton::clicked, this, [this] { sheet_->removeLogo(); });
    connect(chooseLogo, &QPushButton::clicked, this, [this] { sheet_->chooseLogo(); });
    auto* logoRow = row(section, {logoName_, removeLogo_, chooseLogo}, false);
    // row() always builds a QHBoxLayout, so the cast holds. Position 0 is the logo name, which
    // takes the free width while the buttons keep theirs; for the same reason row() was told to
    // add no stretch.
    static_cast<QHBoxLayout*>(logoRow->layout())->setStretch(0, 1);
    watermarkForm_->addRow(QStringLiteral("Or a logo"), logoRow);

    place_ = new QComboBox(section);
    setComboItems(place_, WatermarkPlaces::all(), &WatermarkPlaces::label);
    connect(place_, &QComboBox::activated, this,
            [this] { sheet_->setWatermarkPlace(WatermarkPlace(place_->currentData().toInt())); });
    watermarkForm_->addRow(QStringLiteral("Where"), place_);
    strength_ = new QSlider(Qt::Horizontal, section);
    strength_->setRange(10, 100);
    // Fires for programmatic changes as well as for moves, which is why refresh() blocks the
    // slider's signals before setting it.
    connect(strength_, &QSlider::valueChanged, this, [this](int value) { sheet_->setWatermarkOpacity(value); });
    watermarkForm_->addRow(QStringLiteral("Strength"), strength_);
    return section;
}

QWidget* ExportSheetView::buildNamingSection() {
    auto* section = new QWidget(this);
    namingForm_ = formLayout(section);
    destination_ = new QComboBox(section);
    for (ExportSheet::Destination d : ExportSheet::destinations()) destination_->addItem(ExportSheet::label(d), int(d));
    connect(destination_, &QComboBox::activated, this, [this] {
        sheet_->setDestination(ExportSheet::Destination(destination_->currentData().toInt()));
    });
    namingForm_->addRow(QStringLiteral("Save to"), destination_);

    subfolder_ = new QLineEdit(section);
    connect(subfolder_, &QLineEdit::textEdited, this, [this](const QString& text) { sheet_->setSubfolder(text); });
    namingForm_->addRow(QStringLiteral("Folder name"), subfolder_);

    naming_ = new QComboBox(section);
    // Each preset's pattern is its item data, and "Custom…" carries the sheet's own marker
    // instead. The handler passes on either one as the naming choice, and refresh() looks the
    // choice up by the same data.
    for (const auto& [label, pattern] : ExportNaming::presets()) naming_->addItem(label, pattern);
    naming_->addItem(QStringLiteral("Custom\u2026"), ExportSheet::customChoice);
    connect(naming_, &QComboBox::activated, this, [this] { sheet_->setNamingChoice(naming_->currentData().toString()); });
    namingForm_->addRow(QStringLiteral("File names"), naming_);

    pattern_ = new QLineEdit(section);
    pattern_->setPlaceholderText(QStringLiteral("{name}-edit"));
    pattern_->setToolTip(QStringLiteral("Type any text, with {name}, {seq}, {date}, {rating} or {camera} where those should go"));
    connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) { sheet_->setNamePattern(text); });
    namingForm_->addRow(QStringLiteral("Pattern"), pattern_);

    tokens_ = secondaryLabel(ExportNaming::tokens().join(QStringLiteral("  ")), section);
    tokens_->setFont(Theme::captionFont());
    // Selectable text lets the placeholders be copied into the pattern field.
    tokens_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tokens_->setToolTip(QStringLiteral("{name} the original's name \u00b7 {seq} 001, 002\u2026 \u00b7 {date} the day it "
                                       "was taken \u00b7 {rating} its stars \u00b7 {camera} the camera"));
    namingForm_->addRow(QStringLiteral("You can use"), tokens_);
    return section;
}

// Builds every status row once; refresh() shows the ones that apply and hides the rest, and hidden
// rows take no height in the layout.
QWidget* ExportSheetView::buildStatusRows() {
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);

    progress_ = new QProgressBar(holder);
    progress_->setTextVisible(false);
    progressLabel_ = secondaryLabel(QString(), holder);
    progressLabel_->setFont(Theme::calloutFont());
    progressRow_ = row(holder, {progress_, progressLabel_}, false);
    static_cast<QHBoxLayout*>(progressRow_->layout())->setStretch(0, 1);
    layout->addWidget(progressRow_);

    error_ = new QLabel(holder);
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(Theme::calloutFont());
    error_->setWordWrap(true);
    Theme::setTextColour(error_, Theme::destructive());
    layout->addWidget(error_);
    failures_ = new QLabel(holder);
    failures_->setTextFormat(Qt::PlainText);
    failures_->setFont(Theme::calloutFont());
    failures_->setWordWrap(true);
    Theme::setTextColour(failures_, Theme::destructive());
    layout->addWidget(failures_);

    auto* check = new QLabel(holder);
    check->setPixmap(Icons::symbol(QStringLiteral("checkmark.circle.fill"), Theme::success()).pixmap(14, 14));
    finishedText_ = new QLabel(holder);
    finishedText_->setTextFormat(Qt::PlainText);
    finishedText_->setFont(Theme::calloutFont());
    showInFilesButton_ = new QPushButton(QStringLiteral("Show in Files"), holder);
    showInFilesButton_->setAutoDefault(false);
    connect(showInFilesButton_, &QPushButton::clicked, this, [this] { sheet_->showInFiles(); });
    // The null entry is the stretch that pushes the button to the right edge, away from the check
    // mark and its text.
    finishedRow_ = row(holder, {check, finishedText_, nullptr, showInFilesButton_}, false);
    layout->addWidget(finishedRow_);
    savedPictures_ = secondaryLabel(QString(), holder);
    savedPictures_->setFont(Theme::calloutFont());
    savedPictures_->setWordWrap(true);
    layout->addWidget(savedPictures_);
    return holder;
}

QWidget* ExportSheetView::buildBottomBar() {
    spinner_ = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator rather than a share of
    // work done.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(60, 8);
    leftButton_ = new QPushButton(this);
    leftButton_->setAutoDefault(false);
    rightButton_ = new QPushButton(this);
    // The default button answers Enter, so Enter starts the export as a click would, provided
    // refresh() has left the button enabled.
    rightButton_->setDefault(true);
    connect(leftButton_, &QPushButton::clicked, this, [this] { sheet_->stopOrClose(); });
    connect(rightButton_, &QPushButton::clicked, this, [this] { sheet_->runExport(); });
    bottomBar_ = row(this, {spinner_, nullptr, leftButton_, rightButton_}, false);
    return bottomBar_;
}

// ---- Presets -------------------------------------------------------------------------------------------------

void ExportSheetView::fillPresetMenu() {
    QMenu* menu = presetButton_->menu();
    menu->clear();
    const SavedExports presets = sheet_->loadPresets();
    // The action can be triggered after this method has returned and `presets` is gone, so each
    // lambda holds its own copy. The copy is named explicitly because a structured binding can't
    // be captured directly before C++20.
    for (const auto& [name, preset] : presets)
        menu->addAction(name, this, [this, preset = preset] { sheet_->applyPreset(preset); });
    if (!presets.empty()) menu->addSeparator();
    menu->addAction(QStringLiteral("Save These Settings\u2026"), this, [this] { sheet_->beginSavingPreset(); });
    if (!presets.empty()) {
        QMenu* remove = menu->addMenu(QStringLiteral("Delete"));
        for (const auto& [name, preset] : presets)
            remove->addAction(name, this, [this, name = name] { sheet_->deletePreset(name); });
    }
}

void ExportSheetView::showPresetPrompt() {
    // refresh() calls this each time it runs while a preset is being named, so an open prompt has
    // to be left as it is.
    if (presetPrompt_) return;
    presetPrompt_ = new QDialog(this);
    presetPrompt_->setWindowTitle(QStringLiteral("Save export preset"));
    presetPrompt_->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(presetPrompt_);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(rowSpacing);
    auto* heading = new QLabel(QStringLiteral("Save export preset"), presetPrompt_);
    heading->setFont(Theme::headlineFont());
    layout->addWidget(heading);
    auto* name = new QLineEdit(sheet_->presetName(), presetPrompt_);
    name->setPlaceholderText(QStringLiteral("Name"));
    name->setAccessibleName(QStringLiteral("Name"));
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) { sheet_->setPresetName(text); });
    layout->addWidget(name);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), presetPrompt_);
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Save"), presetPrompt_);
    save->setDefault(true);
    layout->addWidget(row(presetPrompt_, {nullptr, cancel, save}, false));
    connect(save, &QPushButton::clicked, presetPrompt_, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, presetPrompt_, &QDialog::reject);
    // Every way of ending the prompt comes through here: Save, Cancel, Escape and the reject() in
    // refresh(). Accepting saves under the name typed so far; anything else tells the sheet that
    // naming is over.
    connect(presetPrompt_, &QDialog::finished, this, [this, prompt = presetPrompt_](int result) {
        // Let go first: what the sheet does next may ask to close the prompt again.
        if (presetPrompt_ != prompt) return;
        presetPrompt_ = nullptr;
        // Deletion waits for the event loop, since the prompt is still in the middle of emitting
        // this signal.
        prompt->deleteLater();
        if (result == QDialog::Accepted) sheet_->saveCurrentAsPreset();
        else sheet_->setNamingPreset(false);
    });
    // open() returns at once, so the outcome is handled in the lambda above and not after this
    // line.
    presetPrompt_->open();
}

// ---- Showing the state -----------------------------------------------------------------------------------

void ExportSheetView::refresh() {
    const ExportSheet& s = *sheet_;
    const auto select = [](QComboBox* combo, const QVariant& value) {
        const QSignalBlocker block(combo);
        // A value that isn't among the items gives index -1, which leaves the combo box with no
        // selection rather than a wrong one.
        combo->setCurrentIndex(combo->findData(value));
    };

    title_->setText(s.title());
    summary_->setFullText(s.summary());

    select(format_, int(s.format()));
    // The form's field is the holder made by row(), not the slider, so the row is addressed
    // through the slider's parent.
    formatForm_->setRowVisible(quality_->parentWidget(), s.showsQuality());
    {
        const QSignalBlocker block(quality_);
        // The clamp keeps the conversion from double to int in range; the slider then applies its
        // own 40 to 100. A stored 87.6 puts the handle at 87 and a stored 20 puts it at 40, and
        // with signals blocked neither stored value changes.
        quality_->setValue(int(std::clamp(s.quality(), -1.0e9, 1.0e9)));
    }
    qualityValue_->setText(s.qualityText());
    {
        const QSignalBlocker block(color_);
        color_->setCurrentIndex(s.wideColor() ? 1 : 0);
    }

    {
        const QSignalBlocker block(size_);
        size_->setCurrentIndex(s.resize() ? 1 : 0);
    }
    sizeForm_->setRowVisible(resizeMode_, s.resize());
    sizeForm_->setRowVisible(modeRow_, s.resize());
    select(resizeMode_, int(s.resizeMode()));
    const ResizeMode mode = s.resizeMode();
    const bool fit = mode == ResizeMode::fit;
    fitTimes_->setVisible(fit);
    fitHeightField_->setVisible(fit);
    // Runs even when resizing is off, so the hidden rows already hold the right label and number
    // when they appear.
    switch (mode) {
    case ResizeMode::longEdge:
        modeLabel_->setText(QStringLiteral("Long edge"));
        showText(edgeField_, integerText(s.longEdge()));
        edgeUnit_->setText(QStringLiteral("pixels"));
        break;
    case ResizeMode::shortEdge:
        modeLabel_->setText(QStringLiteral("Short edge"));
        showText(edgeField_, integerText(s.shortEdge()));
        edgeUnit_->setText(QStringLiteral("pixels"));
        break;
    case ResizeMode::fit:
        modeLabel_->setText(QStringLiteral("Fit within"));
        showText(edgeField_, integerText(s.fitWidth()));
        showText(fitHeightField_, integerText(s.fitHeight()));
        edgeUnit_->setText(QStringLiteral("pixels"));
        break;
    case ResizeMode::megapixels:
        modeLabel_->setText(QStringLiteral("Megapixels"));
        showText(edgeField_, decimalText(s.megapixels(), 2));
        edgeUnit_->setText(QStringLiteral("at most"));
        break;
    case ResizeMode::percent:
        modeLabel_->setText(QStringLiteral("Percentage"));
        showText(edgeField_, decimalText(s.percent(), 1));
        edgeUnit_->setText(QStringLiteral("% of each side"));
        break;
    }
    showText(resolution_, integerText(s.resolution()));
    resolutionHint_->setText(s.resolutionHint());
    select(sharpening_, int(s.sharpening()));
    select(metadata_, int(s.metadata()));

    showText(watermark_, s.watermark());
    watermark_->setEnabled(s.watermarkFieldEnabled());
    logoName_->setFullText(s.logoName());
    Theme::setTextColour(logoName_, s.hasLogo() ? Theme::text() : Theme::secondaryText());
    removeLogo_->setVisible(s.hasLogo());
    select(place_, int(s.watermarkPlace()));
    {
        const QSignalBlocker block(strength_);
        // Same handling as the quality slider: clamp for the conversion, let the slider's 10 to
        // 100 limit the handle, and write nothing back.
        strength_->setValue(int(std::clamp(s.watermarkOpacity(), -1.0e9, 1.0e9)));
    }
    watermarkForm_->setRowVisible(place_, s.showsWatermarkPlacement());
    watermarkForm_->setRowVisible(strength_, s.showsWatermarkPlacement());

    select(destination_, int(s.destination()));
    namingForm_->setRowVisible(subfolder_, s.showsSubfolderField());
    showText(subfolder_, s.subfolder());
    select(naming_, s.namingChoice());
    namingForm_->setRowVisible(pattern_, s.showsPatternField());
    namingForm_->setRowVisible(tokens_, s.showsPatternField());
    showText(pattern_, s.namePattern());

    example_->setFullText(s.liveExample());
    progressRow_->setVisible(s.showsProgress());
    // With no photos the maximum would be 0, and a range of 0 to 0 means "busy" to QProgressBar,
    // hence at least 1. The range goes first because setValue() ignores a value outside the
    // current one. With 5 photos and 2 done the bar stands at 40%.
    progress_->setRange(0, std::max<int>(1, int(s.photos().size())));
    progress_->setValue(s.done());
    progressLabel_->setText(s.progressLabel());
    error_->setVisible(s.error().has_value());
    error_->setText(s.error().value_or(QString()));
    failures_->setVisible(!s.failures().isEmpty());
    failures_->setText(s.failureLine());
    finishedRow_->setVisible(s.finished().has_value());
    finishedText_->setText(s.finishedText());
    savedPictures_->setText(s.savedPictureLine());
    // The label has no flag of its own in the sheet, so an empty text is what hides it and frees
    // its row.
    savedPictures_->setVisible(!savedPictures_->text().isEmpty());

    spinner_->setVisible(s.showsSpinner());
    leftButton_->setText(s.leftButtonTitle());
    rightButton_->setText(s.rightButtonTitle());
    rightButton_->setEnabled(s.rightButtonEnabled());

    // Rows come and go: the sheet takes the height its rows need, up to the window it sits on.
    if (isVisible()) {
        // The first fit settles the layout, and with it the width the hint has to wrap in. If the
        // text then needs 32 pixels where the row gives 16, the minimum is raised and the dialog
        // is fitted again to include the extra height.
        fitHeight();
        // The resolution hint may wrap in a narrow column; its row grows to show it whole.
        const int need = resolutionHint_->heightForWidth(resolutionHint_->width());
        if (need > resolutionHint_->height()) {
            resolutionHint_->setMinimumHeight(need);
            fitHeight();
        }
    }

    // Opens or closes the naming prompt to match the sheet. reject() ends in the finished handler
    // of showPresetPrompt(), which clears presetPrompt_ before it calls the sheet, so a nested
    // refresh() finds no prompt left to close.
    if (s.namingPreset()) showPresetPrompt();
    else if (presetPrompt_) presetPrompt_->reject();
}

} // namespace lumivale
