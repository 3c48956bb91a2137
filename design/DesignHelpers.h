#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The design layer's small rules for QML as `Design`.
class DesignHelpers : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Design)
    QML_SINGLETON
    // Bezier control points of the ease-out and ease-in-out curves, for Easing.Bezier.
    Q_PROPERTY(QVariantList easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QVariantList easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QString separator READ separator CONSTANT)

public:
    using QObject::QObject;
    // A fixed colour that does not follow the appearance: 0xRRGGBB and an opacity.
    Q_INVOKABLE QColor hex(qint64 rgb, qreal opacity = 1) const;
    Q_INVOKABLE qreal fraction(qreal value) const;
    Q_INVOKABLE QString upper(const QString& text) const;
    Q_INVOKABLE qreal coverNameSize(qreal width) const;
    Q_INVOKABLE QString categoryLine(const QString& category) const;
    Q_INVOKABLE qreal coverBorderOpacity(bool dark) const;
    Q_INVOKABLE QString symbolFile(const QString& symbol) const;
    QVariantList easeOut() const;
    QVariantList easeInOut() const;
    QString separator() const { return QStringLiteral(" \u00B7 "); }
};

}  // namespace ql
