#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QFont>
#include <QString>

namespace ql::F {

// Makes the shipped font files (every ".ttf" of resources/fonts) visible to
// this process's text drawing; once per process, before any view is built.
void registerBundledFonts();

// The cache key of a font: family, size and weight as shortest decimals ("Instrument Sans|14.0|400.0").
std::string cacheKey(std::string_view family, double size, double weight);

// A font of `family` at `size` (drawn at the whole pixel size TextSize gives)
// and `weight` (100-900); the system font at that size, with the weight
// rounded to regular, medium or semibold, when the family cannot be had.
// Cached by key; safe from any thread once a GUI application exists.
QFont nsFont(const QString& family, double size, double weight);

QFont ui(double size, double weight = 400);
QFont display(double size, double weight = 500);
QFont mono(double size, double weight = 400);

// The weight the system-font substitute is given.
QFont::Weight systemWeight(double weight);
size_t cacheSize();

inline const QString uiFamily = QStringLiteral("Instrument Sans");
inline const QString displayFamily = QStringLiteral("Cormorant Garamond");
inline const QString monoFamily = QStringLiteral("JetBrains Mono");

}  // namespace ql::F
