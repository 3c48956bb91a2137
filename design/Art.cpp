/*
 * Finds the shipped artwork and brand images through one cache shared by the whole process.
 * Product names become paths under art/, and a path is reported only after its image has loaded,
 * so a later request for that image is answered from the cache.
 */
#include "design/Art.h"

#include "core/AppResources.h"
#include "core/PathName.h"
#include "design/ArtCache.h"

namespace ql::Art {

namespace {

ArtCache& cache() {
    static ArtCache c([](const std::filesystem::path& p) { return AppResources::find(p); });
    return c;
}

// A missing name, or one that isPlainName refuses, gives no path and so a null image further on.
std::optional<std::string> artPath(const std::optional<std::string>& name) {
    if (!name || !isPlainName(*name)) return std::nullopt;
    return "art/" + *name;
}

}  // namespace

QImage image(const std::optional<std::string>& path) { return cache().image(path); }

std::optional<std::string> cardPath(ArtCache& c, const Product::ArtRef& art) {
    auto p = artPath(art.card);
    if (p && !c.image(p).isNull()) return p;
    return std::nullopt;
}

std::optional<std::string> heroPath(ArtCache& c, const Product::ArtRef& art) {
    // A hero name whose file gives no image falls back to the card just as a missing name does.
    if (auto p = artPath(art.hero); p && !c.image(p).isNull()) return p;
    return cardPath(c, art);
}

std::optional<std::string> cardPath(const Product::ArtRef& art) { return cardPath(cache(), art); }
std::optional<std::string> heroPath(const Product::ArtRef& art) { return heroPath(cache(), art); }

// Needs no cardPath() check, since a path that fails to load gives a null image anyway.
QImage card(const Product::ArtRef& art) { return image(artPath(art.card)); }
QImage hero(const Product::ArtRef& art) { return image(heroPath(art)); }
QImage card(const Product& p) { return card(p.art); }
QImage hero(const Product& p) { return hero(p.art); }

std::string lockupPath(bool dark) { return dark ? "brand/qlx-logo-dark.svg" : "brand/qlx-logo-black.svg"; }
std::string markPath() { return "brand/qlx-mark-dark.svg"; }
QImage lockup(bool dark) { return image(lockupPath(dark)); }
QImage mark() { return image(markPath()); }

}  // namespace ql::Art
