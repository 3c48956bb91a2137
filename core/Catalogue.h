/*
 * Holds a catalogue as plain value types: a Catalogue owns its home page and products, and a
 * Product owns its packs, art names and artifacts. Data normally enters through Catalogue::decode,
 * which checks it while building the tree; objects filled by hand get no such checks. Lookups
 * return pointers into the owner, so they depend on its lifetime. The types with operator== also
 * have a std::hash at the end, so they can be keys of unordered containers.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Format.h"

namespace ql {

// The document could not be read as a catalogue. Its text names the first
// bad key for the log; no user ever sees it.
class CatalogueDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Artifact {
    std::string root;
    std::string file;
    std::string type;
    std::string sha256;
    int64_t bytes = 0;
    // None when the catalogue does not say, which is different from a stated 0.
    std::optional<int64_t> installedBytes;
    std::string bundle;
    std::optional<std::string> url;

    // A new member joins this comparison by itself, but fromJson, toJson and the hash name their
    // fields one by one and must be extended by hand.
    bool operator==(const Artifact&) const = default;
    static Artifact fromJson(const nlohmann::json& j);
    nlohmann::ordered_json toJson() const;
};

// fromJson fills this by position, and as all members are strings, reordering them would compile
// and silently swap the texts.
struct Pack {
    std::string title;
    std::string detail;
    std::string state;

    bool operator==(const Pack&) const = default;
    static Pack fromJson(const nlohmann::json& j);
    nlohmann::ordered_json toJson() const;
};

struct Product {
    struct ArtRef {
        std::optional<std::string> card;
        std::optional<std::string> hero;

        bool operator==(const ArtRef&) const = default;
        static ArtRef fromJson(const nlohmann::json& j);
        nlohmann::ordered_json toJson() const;
    };

    std::string id;
    std::string name;
    std::string category;
    std::string kind;
    // Whole dollars; a price outside [0, highestPrice] makes the catalogue unreadable.
    int64_t price = 0;
    // Inclusive: 100000 is accepted and 100001 is not.
    static constexpr int64_t highestPrice = 100'000;
    std::string tagline;
    std::string description;
    std::vector<std::string> bullets;
    // Free text that may begin with a number; presetsPhrase() words it for display.
    std::string presets;
    std::string latest;
    int64_t sizeMB = 0;
    std::optional<std::string> upgrade;
    std::vector<std::string> notes;
    std::vector<Pack> packs;
    ArtRef art;
    std::string bundleId;
    std::string bundleName;
    std::optional<std::string> licenceProduct;
    std::string licence;
    std::string minMacOS;
    std::vector<std::string> platforms;
    std::vector<Format> formats;
    // Keyed by Format::rawValue(). It may hold fewer entries than formats, and downloadable()
    // gives the formats found in both.
    std::map<std::string, Artifact> artifacts;

    bool operator==(const Product&) const = default;
    static Product fromJson(const nlohmann::json& j);
    nlohmann::ordered_json toJson() const;

    const Artifact* artifact(Format format) const;
    std::vector<Format> downloadable() const;
    // Follows the licence text alone, so a product priced 0 with the licence "paid" counts as
    // paid.
    bool isPaid() const { return licence == "paid"; }
    std::string kindLabel() const;
    std::string priceText() const;
    std::optional<std::string> presetsPhrase() const;
};

struct Catalogue {
    struct Slide {
        std::string id;
        std::string eyebrow;
        std::string title;
        std::string text;

        bool operator==(const Slide&) const = default;
        static Slide fromJson(const nlohmann::json& j);
        nlohmann::ordered_json toJson() const;
    };

    // Has no operator==, so Catalogue, which contains it, has none either.
    struct Home {
        std::vector<Slide> slides;
        std::vector<std::string> featured;
        std::vector<std::string> minis;

        static Home fromJson(const nlohmann::json& j);
        nlohmann::ordered_json toJson() const;
    };

    int64_t schema = 1;
    std::optional<std::string> generated;
    std::optional<std::string> note;
    std::optional<std::map<std::string, std::string>> roots;
    Home home;
    std::vector<Product> products;

    // Strict: any missing, null-where-required or mistyped value anywhere
    // throws CatalogueDecodeError and no catalogue is had.
    static Catalogue decode(std::string_view jsonBytes);
    static Catalogue fromJson(const nlohmann::json& j);
    nlohmann::ordered_json toJson() const;

    static const Catalogue& empty();

    const Product* product(std::string_view id) const;
    const Product* productByBundleId(std::string_view bundleId) const;
};

}  // namespace ql

// These specialisations are declared beside the types because they must be visible before anything
// first uses std::hash for them.
template <>
struct std::hash<ql::Artifact> {
    size_t operator()(const ql::Artifact& a) const noexcept;
};
template <>
struct std::hash<ql::Pack> {
    size_t operator()(const ql::Pack& p) const noexcept;
};
template <>
struct std::hash<ql::Product::ArtRef> {
    size_t operator()(const ql::Product::ArtRef& a) const noexcept;
};
template <>
struct std::hash<ql::Catalogue::Slide> {
    size_t operator()(const ql::Catalogue::Slide& s) const noexcept;
};
template <>
struct std::hash<ql::Product> {
    size_t operator()(const ql::Product& p) const noexcept;
};
