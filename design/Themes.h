#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "design/Theme.h"

namespace ql {

// The two themes for QML: `Themes.light`, `Themes.darkP`, what a component
// reads when its root handed it none (`Themes.fallback`, the dark one), and
// the choice by colour scheme.
class Themes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ql::Theme* light READ light CONSTANT)
    Q_PROPERTY(ql::Theme* darkP READ darkP CONSTANT)
    Q_PROPERTY(ql::Theme* fallback READ fallback CONSTANT)

public:
    using QObject::QObject;
    Theme* light() const { return Theme::light(); }
    Theme* darkP() const { return Theme::darkP(); }
    Theme* fallback() const;
    Q_INVOKABLE ql::Theme* forScheme(bool dark) const;
};

}  // namespace ql
