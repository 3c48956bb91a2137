#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The font roles for QML as `F`: `font: F.ui(13.5, 600)`, with an optional
// letter tracking in logical pixels.
class FontRoles : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(F)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QFont ui(qreal size, qreal weight = 400, qreal tracking = 0) const;
    Q_INVOKABLE QFont display(qreal size, qreal weight = 500, qreal tracking = 0) const;
    Q_INVOKABLE QFont mono(qreal size, qreal weight = 400, qreal tracking = 0) const;
    Q_INVOKABLE QFont nsFont(const QString& family, qreal size, qreal weight, qreal tracking = 0) const;
    // The whole pixel size text of `size` is drawn at.
    Q_INVOKABLE int pixelSize(qreal size) const;
};

}  // namespace ql
