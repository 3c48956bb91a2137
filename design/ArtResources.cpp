/*
 * Passes image lookups from QML on to Art, turning empty strings into absent names and absent
 * paths back into empty strings.
 */
#include "design/ArtResources.h"

#include "design/Art.h"

namespace ql {

namespace {

std::optional<std::string> name(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s.toStdString();
}

QString text(const std::optional<std::string>& path) {
    return path ? QString::fromStdString(*path) : QString();
}

// Brand paths are fixed, so they are tried here first.
QString ifLoads(const std::string& path) { return Art::image(path).isNull() ? QString() : QString::fromStdString(path); }

}  // namespace

QString ArtResources::card(const QString& card) const { return text(Art::cardPath({name(card), std::nullopt})); }

QString ArtResources::hero(const QString& hero, const QString& card) const {
    // ArtRef takes the card first, the reverse of this method's arguments.
    return text(Art::heroPath({name(card), name(hero)}));
}

QString ArtResources::lockup(bool dark) const { return ifLoads(Art::lockupPath(dark)); }
QString ArtResources::mark() const { return ifLoads(Art::markPath()); }

}  // namespace ql
