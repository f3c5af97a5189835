/*
 * Shows one photo of a comparison: the cached thumbnail first, then a render sized to the pane,
 * with a caption and an outline when it is the selected photo. The source is opened once through
 * the model, and after that each resize or recipe change ends in refresh. That compares the render
 * wanted now (wantedKey) with the one on screen (shown_) and the one under way (running_), and
 * starts at most one at a time. Results come back through callbacks that first check that the pane
 * still exists.
 */
#include "browser/ComparePane.h"

#include "browser/MarkBadges.h"
#include "controls/PreviewView.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditRules.h"
#include "model/ThumbnailSource.h"
#include "render/Renderer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

constexpr double previewPadding = 12;
constexpr int outlineWidth = 3;
constexpr int captionInset = 10;

// The chosen photo's outline, stroked just inside the pane's edge; clicks go through it to the pane.
class Outline : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setChosen(bool chosen) {
        if (chosen_ == chosen) return;
        chosen_ = chosen;
        update();
    }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!chosen_) return;
        QPainter painter(this);
        // The pen is centred on the line it draws, so the rectangle moves in by half its width, 3
        // / 2.0 = 1.5. Drawn on the edge itself, the outer half of the stroke would be cut off.
        const double half = outlineWidth / 2.0;
        painter.setPen(QPen(Theme::accent(), outlineWidth));
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    bool chosen_ = false;
};

// The caption's ground: black at 60 % in a rounded rectangle.
class CaptionGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An alpha of 153 out of 255 is the 60 %.
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

// The photo's mark badges in the caption row.
class BadgesView : public QWidget {
public:
    using QWidget::QWidget;
    void setContent(const MarkBadges::Content& content) {
        // Equal content returns early, before setVisible. The pane hides the view at the start, so
        // a photo whose content equals the default one leaves it hidden.
        if (content == content_) return;
        content_ = content;
        setVisible(content_.visible);
        // The size hint depends on the content, so the caption's layout has to be told; its
        // LayoutRequest then leads the pane to place the caption again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return MarkBadges::size(content_).toSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        MarkBadges::paint(painter, content_, QPointF(0, height()));
    }

private:
    MarkBadges::Content content_;
};

} // namespace

// The services the program runs with; the constructor takes them as a parameter, so others can be
// put in their place. A photo that does not open gives a null source, which loadSource checks for.
ComparePane::Services ComparePane::Services::real() {
    Services services;
    services.open = [](const QString& path, const EditRecipe& recipe) {
        std::shared_ptr<PhotoSource> source = PhotoSource::open(path);
        if (source) source->prepareAIMasks(recipe);
        return source;
    };
    services.render = [](PhotoSource& source, const EditRecipe& recipe, double scale) {
        return ThumbnailerSource::toImage(Renderer::render(source, recipe, GeometryMode::final, std::nullopt, scale));
    };
    return services;
}

ComparePane::ComparePane(AppModel& model, const Photo& photo, Services services, QWidget* parent)
    : QWidget(parent), model_(model), photo_(photo), services_(std::move(services)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(80, 80);
    preview_ = new PreviewView(this);
    preview_->setPadding(previewPadding);
    // Clicks pass through the preview, and through the caption below, so that they reach the
    // pane's own mousePressEvent.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);

    caption_ = new CaptionGround(this);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    captionRow_ = new QHBoxLayout(caption_);
    captionRow_->setContentsMargins(8, 4, 8, 4);
    captionRow_->setSpacing(8);
    name_ = new QLabel(caption_);
    name_->setTextFormat(Qt::PlainText);
    QFont font = Theme::captionFont();
    font.setWeight(QFont::DemiBold);
    name_->setFont(font);
    Theme::setTextColour(name_, Qt::white);
    captionRow_->addWidget(name_);
    badges_ = new BadgesView(caption_);
    badges_->hide();
    captionRow_->addWidget(badges_);
    caption_->installEventFilter(this); // what joins the caption row resizes it

    outline_ = new Outline(this);

    connect(&model_, &AppModel::selectedIDChanged, this, &ComparePane::updateOutline);
    connect(&model_, &AppModel::photosChanged, this, &ComparePane::updateCaption);
    connect(&model_, &AppModel::recipesChanged, this, &ComparePane::recipesChanged);
    // The recipe must be read before loadSource, which hands it to the opening step. The caption
    // comes only after outline_ exists, because updateCaption ends in placeOverlays, which moves
    // the outline.
    recipe_ = model_.recipe(photo_.id);
    updateCaption();
    updateOutline();
    showThumbnail();
    loadSource();
}

// Looks the photo up again, as its marks may have changed since the pane was made. If the model no
// longer lists it, the copy from construction serves.
Photo ComparePane::currentPhoto() const {
    for (const Photo& photo : model_.photos())
        if (photo.id == photo_.id) return photo;
    return photo_;
}

double ComparePane::cropShare(const EditRecipe& recipe) { return EditRules::cropShare(recipe.geometry.crop); }

// Finds the long side in pixels at which the cropped part still fills the pane, then takes the
// first tier that reaches it, or the last tier if none does. A pane of 800 x 600 at scale 2 with
// half the photo cropped away needs 2 * 800 / 0.5 = 3200. Shares below 0.05 count as 0.05, which
// bounds the need, and a share that is not finite counts as 1.
int ComparePane::targetLongSide(const QSizeF& paneSize, double displayScale, double cropShare) {
    const double share = std::isfinite(cropShare) ? std::clamp(cropShare, 0.05, 1.0) : 1.0;
    const double needed = displayScale * std::max(paneSize.width(), paneSize.height()) / share;
    for (int tier : tiers)
        if (tier >= needed) return tier;
    return tiers[std::size(tiers) - 1];
}

double ComparePane::renderScale(int longSide, const PixelSize& orientedSize) {
    return EditRules::scaleForLongSide(longSide, orientedSize);
}

const std::optional<QImage>& ComparePane::shownImage() const { return preview_->image(); }

// Adds all compared photos to the selection before making this one the selected photo, so the set
// handed to the model still holds the whole comparison.
void ComparePane::choose() {
    QSet<QString> selection = model_.selection();
    for (const QString& id : model_.compareIDs()) selection.insert(id);
    model_.setSelection(selection);
    model_.setSelectedID(photo_.id);
}

void ComparePane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) choose();
    // Other buttons do nothing but are accepted too, so the press does not travel on to the
    // parent.
    event->accept();
}

void ComparePane::resizeEvent(QResizeEvent*) {
    placeOverlays();
    refresh();
}

bool ComparePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_ && event->type() == QEvent::LayoutRequest) placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void ComparePane::placeOverlays() {
    preview_->setGeometry(rect());
    outline_->setGeometry(rect());
    const QSize hint = caption_->sizeHint();
    // The caption is as wide as its content wants, less if the pane is narrow: at the minimum
    // width of 80 it gets at most 80 - 2 * 10 = 60.
    const int width = std::min(hint.width(), std::max(0, this->width() - 2 * captionInset));
    caption_->setGeometry(captionInset, height() - captionInset - hint.height(), width, hint.height());
    // The outline goes on top, so the caption cannot cover it.
    outline_->raise();
}

void ComparePane::updateCaption() {
    const Photo photo = currentPhoto();
    name_->setText(photo.fileName);
    static_cast<BadgesView*>(badges_)->setContent(MarkBadges::content(photo));
    placeOverlays();
}

void ComparePane::updateOutline() {
    static_cast<Outline*>(outline_)->setChosen(model_.selectedID() == photo_.id);
}

void ComparePane::showThumbnail() {
    // Once a render has been shown, the smaller thumbnail must not replace it, even while the pane
    // has no size.
    if (shown_) return;
    const QImage* cached = model_.thumbCache().object(photo_.id);
    preview_->setImage(cached ? std::optional<QImage>(*cached) : std::nullopt);
}

void ComparePane::loadSource() {
    const QString path = photo_.url();
    const EditRecipe recipe = recipe_;
    // The pane may be closed before the photo is open; the pointer is then null and the result is
    // dropped.
    QPointer<ComparePane> self(this);
    auto open = services_.open;
    model_.runForUser([open, path, recipe] { return open(path, recipe); },
                      [self](Outcome<std::shared_ptr<PhotoSource>> outcome) {
                          // A photo that does not open keeps its thumbnail; nothing is retried.
                          if (!self || !outcome.ok() || !*outcome.value) return;
                          self->source_ = *outcome.value;
                          self->refresh();
                      });
}

// The signal may concern another photo, so the version goes up only if this photo's recipe really
// differs. With version 4 on screen, an edit here makes 5, the keys no longer match, and refresh
// renders again.
void ComparePane::recipesChanged() {
    const EditRecipe& now = model_.recipe(photo_.id);
    if (!(now == recipe_)) {
        recipe_ = now;
        ++recipeVersion_;
    }
    refresh();
}

// None until the source is open and the pane has a size. Since the key holds a tier and not the
// exact size, resizing within a tier asks for no new render.
std::optional<ComparePane::RenderKey> ComparePane::wantedKey() const {
    if (!source_ || width() <= 0 || height() <= 0) return std::nullopt;
    return RenderKey{targetLongSide(QSizeF(size()), devicePixelRatioF(), cropShare(recipe_)), recipeVersion_};
}

void ComparePane::refresh() {
    const std::optional<RenderKey> key = wantedKey();
    if (!key) {
        showThumbnail();
        return;
    }
    // One render at a time: the newest wish starts when the running one comes back.
    if (key == shown_ || running_) return;
    startRender(*key);
}

void ComparePane::startRender(const RenderKey& key) {
    // Set before the job is handed over, so that any refresh until its return sees it and starts
    // nothing.
    running_ = key;
    ++rendersStarted_;
    const double scale = renderScale(key.longSide, source_->orientedSize());
    QPointer<ComparePane> self(this);
    auto render = services_.render;
    // The job has its own copy of the recipe and a share in the source, so later edits or the end
    // of the pane do not affect it.
    model_.runForUser([render, source = source_, recipe = recipe_, scale] { return render(*source, recipe, scale); },
                      [self, key](Outcome<std::optional<QImage>> outcome) {
                          if (!self) return;
                          self->running_.reset();
                          if (self->wantedKey() == key) {
                              // Recorded even when the render failed and the preview goes empty.
                              // Otherwise the refresh below would find the wish unmet and start
                              // the same failing render again without end.
                              self->shown_ = key;
                              self->preview_->setImage(outcome.ok() ? *outcome.value : std::nullopt);
                          }
                          // If the wish changed during the render, the result was not shown, and
                          // this starts the newest one; if not, the keys match and it returns.
                          self->refresh();
                      });
}

} // namespace lumivale
