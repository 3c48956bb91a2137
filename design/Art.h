#pragma once

#include <optional>
#include <string>

#include <QImage>

#include "core/Catalogue.h"

namespace ql {
class ArtCache;
}

namespace ql::Art {

// The images shipped in the application's resources; a null image is "none".
QImage image(const std::optional<std::string>& path);
QImage card(const Product::ArtRef& art);
// The hero image, else the card image.
QImage hero(const Product::ArtRef& art);
QImage card(const Product& p);
QImage hero(const Product& p);

// The resource path behind card() and hero(), when it gives an image.
std::optional<std::string> cardPath(const Product::ArtRef& art);
std::optional<std::string> heroPath(const Product::ArtRef& art);
// The same over any cache.
std::optional<std::string> cardPath(ArtCache& cache, const Product::ArtRef& art);
std::optional<std::string> heroPath(ArtCache& cache, const Product::ArtRef& art);

// The maker's logo for dark (or light) surroundings, and the mark.
std::string lockupPath(bool dark);
std::string markPath();
QImage lockup(bool dark);
QImage mark();

}  // namespace ql::Art
