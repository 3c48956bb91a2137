#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The look of a notice by its tone, for Notice.qml.
class NoticeTone : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // {icon, iconColor, fill}: the symbol and the two palette roles.
    Q_INVOKABLE QVariantMap look(const QString& tone) const;
};

}  // namespace ql
