#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The picture part of ProductArt: the product's image scaled to cover the
// item, or the generated cover's gradient and lines; clipped to continuous
// corners and bordered. The cover's texts are laid over it in QML.
class ProductArtCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path ("art/..."); "" or one that gives no image draws the cover.
    Q_PROPERTY(QString image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientTop MEMBER top_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientBottom MEMBER bottom_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor border MEMBER border_ NOTIFY appearanceChanged)

public:
    explicit ProductArtCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QString image() const { return path_; }
    void setImage(const QString& path);
    bool hasImage() const { return !image_.isNull(); }

signals:
    void imageChanged();
    void appearanceChanged();

private:
    QString path_;
    QImage image_;
    qreal radius_ = 8;
    QColor top_, bottom_;
    QColor border_ = Qt::transparent;
};

}  // namespace ql
