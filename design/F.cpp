/*
 * Builds fonts by family, size and weight and keeps them in one map for the whole process, guarded
 * by one mutex. The role functions all go through nsFont(), which returns a kept font or builds
 * one and checks that the family was really found. Bundled files must be registered before the
 * first request for their family, since a substitute is kept as well.
 */
#include "design/F.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include "core/AppResources.h"
#include "design/TextSize.h"
#include "platform/FontRegistry.h"

namespace ql::F {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, QFont>& cache() {
    static std::map<std::string, QFont> c;
    return c;
}

std::string shortest(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    // A whole number comes out without a point, so 14 becomes "14.0"; the letters leave exponents,
    // "inf" and "nan" as they are.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

void registerBundledFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto folder = AppResources::find("fonts")) FontRegistry::registerFolder(*folder);
    });
}

std::string cacheKey(std::string_view family, double size, double weight) {
    return std::string(family) + "|" + shortest(size) + "|" + shortest(weight);
}

QFont::Weight systemWeight(double weight) {
    if (weight >= 600) return QFont::DemiBold;
    if (weight >= 500) return QFont::Medium;
    return QFont::Normal;
}

QFont nsFont(const QString& family, double size, double weight) {
    const std::string key = cacheKey(family.toStdString(), size, weight);
    // Held through the font lookup too, so two threads asking for one key build it once.
    std::lock_guard guard(lock());
    if (auto it = cache().find(key); it != cache().end()) return it->second;

    QFont f(family);
    f.setPixelSize(TextSize::pixels(size));
    f.setWeight(QFont::Weight(std::clamp(int(weight + 0.5), 1, 1000)));
    f.setKerning(true);
    // Without a GUI application nothing can be checked; such a font is not kept.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return f;
    // Qt silently substitutes a family it lacks; comparing the resolved name reveals that.
    if (QFontInfo(f).family() != family) {
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(TextSize::pixels(size));
        f.setWeight(systemWeight(weight));
    }
    // Stored under the requested family even when the system font stands in for it.
    cache().emplace(key, f);
    return f;
}

QFont ui(double size, double weight) { return nsFont(uiFamily, size, weight); }
QFont display(double size, double weight) { return nsFont(displayFamily, size, weight); }
QFont mono(double size, double weight) { return nsFont(monoFamily, size, weight); }

size_t cacheSize() {
    std::lock_guard guard(lock());
    return cache().size();
}

}  // namespace ql::F
