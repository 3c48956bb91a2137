#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// A shipped image by resource path, fitted into the item (or covering it),
// drawn smoothly at any size; SVG files are drawn from their vectors.
// `trim` leaves out the empty margin around the drawing, so the drawing
// itself is what is fitted and centred; `element` draws one element of an
// SVG alone, by its id.
class ArtImage : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool cover MEMBER cover_ NOTIFY pathChanged)
    Q_PROPERTY(bool trim READ trim WRITE setTrim NOTIFY pathChanged)
    Q_PROPERTY(QString element READ element WRITE setElement NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pathChanged)
    Q_PROPERTY(qreal aspect READ aspect NOTIFY pathChanged)

public:
    Q_INVOKABLE explicit ArtImage(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;

public:
    QString path() const { return path_; }
    void setPath(const QString& p);
    bool trim() const { return trim_; }
    void setTrim(bool on);
    QString element() const { return element_; }
    void setElement(const QString& id);
    bool loaded() const { return !image_.isNull(); }
    // Width over height of what is drawn; 1 when there is nothing.
    qreal aspect() const;

    // The part of the image that holds something (alpha above zero), in its pixels.
    static QRectF opaqueBounds(const QImage& image);

signals:
    void pathChanged();

private:
    void measure();

    QString path_;
    QString element_;
    QImage image_;
    bool cover_ = false;
    bool trim_ = false;
    // What is drawn: in image pixels, and for an SVG in its own units.
    QRectF source_;
    QRectF svgSource_;
};

}  // namespace ql
