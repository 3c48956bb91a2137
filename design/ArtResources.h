#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The shipped images for QML as `Art`: resource paths that give an image, or
// "" for none, to hand to ArtImage or ProductArt.
class ArtResources : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Art)
    QML_SINGLETON
    Q_PROPERTY(QString mark READ mark CONSTANT)

public:
    using QObject::QObject;
    // The product's card image ("" for no card name or no such file).
    Q_INVOKABLE QString card(const QString& card) const;
    // Its hero image, else its card image.
    Q_INVOKABLE QString hero(const QString& hero, const QString& card) const;
    Q_INVOKABLE QString lockup(bool dark) const;
    QString mark() const;
};

}  // namespace ql
