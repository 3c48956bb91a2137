/*
 * Draws a product's picture, or a generated cover when it has none, and fades it through a mask if
 * asked. Property changes arrive as appearanceChanged or imageChanged, which both ask for a
 * repaint; paint() then runs drawArt() straight on the painter or, for the mask, on a layer of its
 * own. Small covers take their gradient and lines from the shared PaintCache, with the text drawn
 * fresh over them. A property that changes the drawing has to be in writeKey() too, or an old
 * image could be shown for it.
 */
#include "design/ProductArtCanvas.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include "design/Art.h"
#include "design/ContinuousShape.h"
#include "design/F.h"
#include "design/PaintCache.h"
#include "design/ProductCover.h"
#include "design/TesseraLinesItem.h"
#include "design/Theme.h"

namespace ql {

ProductArtCanvas::ProductArtCanvas(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ProductArtCanvas::appearanceChanged, this, [this] { repaint(); });
    connect(this, &ProductArtCanvas::imageChanged, this, [this] { repaint(); });
    // The category line's size follows the width, so a new width has to notify categorySize, whose
    // signal is appearanceChanged.
    connect(this, &QQuickItem::widthChanged, this, &ProductArtCanvas::appearanceChanged);
}

void ProductArtCanvas::setImage(const QString& path) {
    if (path == path_) return;
    // Kept even if no image comes of it, so setting the same path again does not load again.
    path_ = path;
    image_ = path.isEmpty() ? QImage() : Art::image(path.toStdString());
    emit imageChanged();
}

qreal ProductArtCanvas::nameSize() const { return ProductCover::nameSize(width()); }

QString ProductArtCanvas::categoryLine() const {
    return QString::fromStdString(ProductCover::categoryLine(category_.toStdString()));
}

QFont ProductArtCanvas::categoryFont(double width, double* scale) const {
    // A small margin each side, so a shrunk line never touches the rounded edge.
    const double room = width * 0.92;
    const QString line = categoryLine();
    auto fontAt = [](double k) {
        QFont f = F::ui(std::max(1.0, ProductCover::categorySize * k), 600);
        f.setLetterSpacing(QFont::AbsoluteSpacing, ProductCover::categoryTracking * k);
        return f;
    };
    double k = 1;
    QFont f = fontAt(k);
    const double natural = QFontMetricsF(f).horizontalAdvance(line);
    if (natural > room && natural > 0) {
        k = room / natural;
        f = fontAt(k);
        // Whole pixel sizes round up as well as down.
        while (QFontMetricsF(f).horizontalAdvance(line) > room && ProductCover::categorySize * k > 1) {
            k *= 0.9;
            f = fontAt(k);
        }
    }
    if (scale) *scale = k;
    return f;
}

qreal ProductArtCanvas::categorySize() const {
    double k = 1;
    categoryFont(width(), &k);
    return ProductCover::categorySize * k;
}

void ProductArtCanvas::drawCoverTexts(QPainter* p, const QRectF& r) {
    QFont nameFont = F::display(nameSize(), 500);
    double k = 1;
    const QFont lineFont = categoryFont(r.width(), &k);
    const double spacing = ProductCover::spacing * k;
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const QString line = categoryLine();
    const QRectF nameBox = QFontMetricsF(nameFont).boundingRect(QRectF(0, 0, r.width(), 1e6), flags, name_);
    const QRectF lineBox = QFontMetricsF(lineFont).boundingRect(QRectF(0, 0, r.width(), 1e6), Qt::AlignHCenter, line);
    // Name, gap and line are centred as one block: in a height of 200, boxes of 40 and 12 with a
    // gap of 4 start at 72, and the line at 116.
    const double top = r.top() + (r.height() - nameBox.height() - spacing - lineBox.height()) / 2;
    p->setFont(nameFont);
    p->setPen(nameColor_);
    p->drawText(QRectF(r.left(), top, r.width(), nameBox.height()), flags, name_);
    p->setFont(lineFont);
    p->setPen(categoryColor_);
    p->drawText(QRectF(r.left(), top + nameBox.height() + spacing, r.width(), lineBox.height()), Qt::AlignHCenter, line);
}

void ProductArtCanvas::drawCoverBackground(QPainter* p, const QRectF& r) const {
    // In the unit square of the area, as the corners name it.
    QLinearGradient g(0, 0, 1, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    p->fillRect(r, g);
    p->setOpacity(ProductCover::linesOpacity);
    TesseraLinesItem::draw(p, r, qcolor(ProductCover::linesColor), ProductCover::linesCount);
    // The texts drawn next on the same painter would otherwise come out at the lines' opacity.
    p->setOpacity(1);
}

void ProductArtCanvas::drawArt(QPainter* p, const QRectF& r) {
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setRenderHint(QPainter::TextAntialiasing);
    auto* device = dynamic_cast<QImage*>(p->device());
    const bool cover = image_.isNull();
    // Grid cards, tiles and minis come many to a size; a hero comes alone.
    constexpr int kSharedArea = 360 * 240;
    // The short way needs an image that the area fills pixel for pixel, since the background is
    // copied over whole at 0, 0. A scaled or clipped painter, or an image over 86400 pixels, goes
    // the long way further down.
    if (cover && device && device->format() == QImage::Format_ARGB32_Premultiplied && device->size() == QSize(qRound(r.width()), qRound(r.height())) &&
        device->width() * device->height() <= kSharedArea && p->transform().isIdentity() && !p->hasClipping()) {
        // Gradient and lines are the same on every cover of one size and
        // palette: they are drawn once, as below, onto a clear image of this
        // one's size, and the result is copied into this clear one.
        CachedPaintedItem::Key key;
        key.bytes = "cover-background";
        // Name and category stay out of the key, so covers that differ in text alone share a
        // background.
        key << r.width() << r.height() << radius_ << top_ << bottom_ << int(p->renderHints());
        const QPainter::RenderHints hints = p->renderHints();
        const QImage background = PaintCache::shared().image(key.bytes, device->size(), [&](QPainter& bp) {
            bp.setRenderHints(hints);
            bp.setClipPath(ContinuousShape::path(r, radius_));
            drawCoverBackground(&bp, r);
        });
        p->save();
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(0, 0, background);
        p->restore();
        p->save();
        p->setClipPath(ContinuousShape::path(r, radius_));
        drawCoverTexts(p, r);
        p->restore();
        if (border_.alpha() > 0) p->strokePath(ContinuousShape::inner(r, radius_, 1), QPen(border_, 1));
        return;
    }
    p->save();
    p->setClipPath(ContinuousShape::path(r, radius_));
    if (!image_.isNull()) {
        // Cover the whole area keeping the aspect; the excess is cut.
        const double scale = std::max(r.width() / image_.width(), r.height() / image_.height());
        const QSizeF s(image_.width() * scale, image_.height() * scale);
        // A 200 by 100 image in a 100 by 100 area has scales 0.5 and 1; the larger keeps it 200
        // wide, starting at x = -50.
        p->drawImage(QRectF(QPointF((r.width() - s.width()) / 2, (r.height() - s.height()) / 2), s), image_);
    } else {
        drawCoverBackground(p, r);
        drawCoverTexts(p, r);
    }
    p->restore();
    if (border_.alpha() > 0) p->strokePath(ContinuousShape::inner(r, radius_, 1), QPen(border_, 1));
}

void ProductArtCanvas::paint(QPainter* p) {
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty()) return;
    if (!masked_) {
        drawArt(p, r);
        return;
    }
    // The mask must fade the art alone, not what the painter already holds, so both go onto a
    // layer first.
    QImage layer(r.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and drawArt() may copy onto it expecting it clear.
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        drawArt(&lp, r);
        // Unit points become item units: the default mask on a 200 by 100 item runs from (0, 50)
        // to (100, 50), so the art is gone at the left edge and whole over the right half.
        QLinearGradient mask(QPointF(maskFrom_.x() * r.width(), maskFrom_.y() * r.height()),
                             QPointF(maskTo_.x() * r.width(), maskTo_.y() * r.height()));
        mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(maskFromOpacity_)));
        mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, float(maskToOpacity_)));
        mask.setSpread(QGradient::PadSpread);
        // Keeps the art multiplied by the mask's alpha; the mask's black never shows.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(r, mask);
    }
    p->drawImage(QPointF(0, 0), layer);
}

void ProductArtCanvas::writeKey(Key& key) const {
    key << path_ << double(image_.cacheKey()) << name_ << category_ << radius_ << top_ << bottom_ << nameColor_
        << categoryColor_ << border_ << masked_ << maskFrom_ << maskTo_ << maskFromOpacity_ << maskToOpacity_;
}

}  // namespace ql
