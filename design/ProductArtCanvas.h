#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// ProductArt's drawing: the product's image scaled to cover the item, or the
// generated cover (gradient, lines, name and category line); clipped to
// continuous corners, bordered, and optionally faded by a linear mask.
class ProductArtCanvas : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path ("art/..."); "" or one that gives no image draws the cover.
    Q_PROPERTY(QString image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY appearanceChanged)
    Q_PROPERTY(QString category MEMBER category_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientTop MEMBER top_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientBottom MEMBER bottom_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor nameColor MEMBER nameColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor categoryColor MEMBER categoryColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor border MEMBER border_ NOTIFY appearanceChanged)
    // The mask: opacity maskFromOpacity at maskFrom rising to maskToOpacity at
    // maskTo (unit points of the item), held beyond both ends.
    Q_PROPERTY(bool masked MEMBER masked_ NOTIFY appearanceChanged)
    Q_PROPERTY(QPointF maskFrom MEMBER maskFrom_ NOTIFY appearanceChanged)
    Q_PROPERTY(QPointF maskTo MEMBER maskTo_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal maskFromOpacity MEMBER maskFromOpacity_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal maskToOpacity MEMBER maskToOpacity_ NOTIFY appearanceChanged)
    // The cover name's size for the current width.
    Q_PROPERTY(qreal nameSize READ nameSize NOTIFY widthChanged)
    Q_PROPERTY(QString categoryLine READ categoryLine NOTIFY appearanceChanged)
    // The category line's size for the current width: 9.5 where the line
    // fits on one line, smaller (with its tracking and gap) where it does not.
    Q_PROPERTY(qreal categorySize READ categorySize NOTIFY appearanceChanged)

public:
    Q_INVOKABLE explicit ProductArtCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;
    bool paintsText() const override { return image_.isNull(); }

public:
    QString image() const { return path_; }
    void setImage(const QString& path);
    bool hasImage() const { return !image_.isNull(); }
    qreal nameSize() const;
    QString categoryLine() const;
    qreal categorySize() const;

signals:
    void imageChanged();
    void appearanceChanged();

private:
    void drawArt(QPainter* p, const QRectF& r);
    void drawCoverTexts(QPainter* p, const QRectF& r);
    // The generated cover's gradient and lines.
    void drawCoverBackground(QPainter* p, const QRectF& r) const;
    // The category line's font for a cover `width` wide; `scale` gets its share of the full size.
    QFont categoryFont(double width, double* scale = nullptr) const;

    QString path_;
    QImage image_;
    QString name_, category_;
    qreal radius_ = 8;
    QColor top_, bottom_, nameColor_, categoryColor_;
    QColor border_ = Qt::transparent;
    bool masked_ = false;
    QPointF maskFrom_{0, 0.5}, maskTo_{0.5, 0.5};
    qreal maskFromOpacity_ = 0, maskToOpacity_ = 1;
};

}  // namespace ql
