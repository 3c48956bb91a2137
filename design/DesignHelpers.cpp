/*
 * Exposes the design rules to QML without keeping any state: calls convert their arguments to the
 * types of the plain C++ helpers, forward to them and convert the result back, so QML and C++
 * follow the same rules.
 */
#include "design/DesignHelpers.h"

#include "design/Indicators.h"
#include "design/ProductCover.h"
#include "design/Symbols.h"
#include "design/Theme.h"

namespace ql {

// The cast keeps the low 32 bits and Color ignores the top byte, so 0xFF112233 gives the colour
// 0x112233.
QColor DesignHelpers::hex(qint64 rgb, qreal opacity) const { return qcolor(Color(uint32_t(rgb), opacity)); }

qreal DesignHelpers::fraction(qreal value) const { return Indicators::fraction(value); }

QString DesignHelpers::upper(const QString& text) const {
    return QString::fromStdString(Indicators::upper(text.toStdString()));
}

qreal DesignHelpers::coverNameSize(qreal width) const { return ProductCover::nameSize(width); }

QString DesignHelpers::categoryLine(const QString& category) const {
    return QString::fromStdString(ProductCover::categoryLine(category.toStdString()));
}

qreal DesignHelpers::coverBorderOpacity(bool dark) const { return ProductCover::borderOpacity(dark); }

QString DesignHelpers::symbolFile(const QString& symbol) const {
    auto f = Symbols::file(symbol.toStdString());
    // A symbol without a file gives a null string, which QML sees as empty.
    return f ? QString::fromUtf8(f->data(), qsizetype(f->size())) : QString();
}

// The standard cubic curves (0.42, 0 / 0.58, 1); Easing.Bezier takes the two
// control points and the end point.
QVariantList DesignHelpers::easeOut() const { return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0}; }
QVariantList DesignHelpers::easeInOut() const { return {0.42, 0.0, 0.58, 1.0, 1.0, 1.0}; }

}  // namespace ql
