#pragma once

#include <memory>

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

class QSvgRenderer;

namespace ql {

// A named symbol drawn from its icon file in a colour: the box is 1.2 times
// the symbol's size, as the glyph keeps a margin in its own box.
class SymbolItem : public CachedPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbol)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY shapeChanged)
    // "ultralight", "light", "regular", "medium", "semibold", "bold".
    Q_PROPERTY(QString weight READ weight WRITE setWeight NOTIFY shapeChanged)
    Q_PROPERTY(bool known READ known NOTIFY shapeChanged)

public:
    Q_INVOKABLE explicit SymbolItem(QQuickItem* parent = nullptr);
    ~SymbolItem() override;
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;

public:
    QString name() const { return name_; }
    void setName(const QString& n);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    qreal size() const { return size_; }
    void setSize(qreal s);
    QString weight() const { return weight_; }
    void setWeight(const QString& w);
    bool known() const;

    static constexpr double boxScale = 1.2;

signals:
    void shapeChanged();

private:
    void rebuild();
    // The shared renderer of the current name, colour and weight; under the icons' lock.
    const std::shared_ptr<QSvgRenderer>& svgLocked() const;

    QString name_;
    QColor color_ = Qt::black;
    qreal size_ = 13;
    QString weight_ = QStringLiteral("regular");
    mutable std::shared_ptr<QSvgRenderer> svg_;
    mutable bool resolved_ = false;
};

}  // namespace ql
