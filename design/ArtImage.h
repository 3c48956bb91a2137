#pragma once

#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// A shipped image by resource path, fitted into the item (or covering it),
// drawn smoothly at any size; SVG files are drawn from their vectors.
class ArtImage : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool cover MEMBER cover_ NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pathChanged)
    Q_PROPERTY(qreal aspect READ aspect NOTIFY pathChanged)

public:
    explicit ArtImage(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;

public:
    QString path() const { return path_; }
    void setPath(const QString& p);
    bool loaded() const { return !image_.isNull(); }
    // Width over height of the image; 1 when there is none.
    qreal aspect() const;

signals:
    void pathChanged();

private:
    QString path_;
    QImage image_;
    bool cover_ = false;
};

}  // namespace ql
