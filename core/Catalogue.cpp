/*
 * Turns catalogue JSON into value types, writes them back, and hashes them. Catalogue::decode
 * parses the bytes and hands the tree to Catalogue::fromJson, which calls the fromJson of its
 * parts. The small readers at the top throw CatalogueDecodeError at the first bad value, so a
 * caller gets a whole catalogue or an exception. Text meant for display passes through
 * Unicode::shownText on the way in, while ids, checksums and the like are kept exactly as read.
 * The toJson methods write the same keys and leave out absent optionals, so their output can be
 * decoded again.
 */
#include "core/Catalogue.h"

#include <cmath>
#include <limits>

#include "core/PathName.h"
#include "core/Unicode.h"

namespace ql {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// fail("price", "out of range") throws with the text "price: out of range". Being noreturn, it can
// end a function such as asInteger that has no value left to return.
[[noreturn]] void fail(std::string_view key, std::string_view why) {
    throw CatalogueDecodeError(std::string(key) + ": " + std::string(why));
}

// Needed because find() on a JSON array or number simply finds nothing. Without this check, "art":
// [] would pass as an ArtRef with neither name, since both are optional.
const json& object(const json& j, std::string_view what) {
    if (!j.is_object()) fail(what, "not an object");
    return j;
}

// The value under `key`, or null when the key is absent or null.
const json* field(const json& obj, const char* key) {
    // The pointer leads into obj, so it is good only while that JSON tree lives.
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// An explicit null counts as missing here, because field() treats both alike.
const json& required(const json& obj, const char* key) {
    const json* v = field(obj, key);
    if (!v) fail(key, "missing");
    return *v;
}

// The key serves only the error message; the value has already been looked up.
std::string asText(const json& v, const char* key) {
    if (!v.is_string()) fail(key, "not text");
    return v.get<std::string>();
}

// A JSON number with a whole value that fits 64 bits; 1.5 or true are not.
int64_t asInteger(const json& v, const char* key) {
    if (v.is_number_integer()) {
        // The parser keeps non-negative numbers as unsigned 64-bit. Without this test
        // 9223372036854775808 would wrap to a negative number in the conversion below.
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            fail(key, "integer out of range");
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Accepts 12.0 as 12 and refuses 1.5. The upper bound is strict because 2^63 is an exact
        // double but one more than int64_t can hold, while -2^63 just fits. Casting a double
        // outside that range would be undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<int64_t>(d);
    }
    fail(key, "not an integer");
}

std::string reqText(const json& obj, const char* key) { return asText(required(obj, key), key); }

// Text that the pages show: a stack of combining marks is cut to a few.
std::string shownText(const json& obj, const char* key) { return Unicode::shownText(reqText(obj, key)); }

// Optional means the key may be absent or null; a value of the wrong type still fails the whole
// decode.
std::optional<std::string> optText(const json& obj, const char* key) {
    const json* v = field(obj, key);
    if (!v) return std::nullopt;
    return asText(*v, key);
}

int64_t integer(const json& obj, const char* key) { return asInteger(required(obj, key), key); }

std::optional<int64_t> optInteger(const json& obj, const char* key) {
    const json* v = field(obj, key);
    if (!v) return std::nullopt;
    return asInteger(*v, key);
}

// Elements are converted in document order and an exception from one abandons the list, so no
// shortened list comes back. The key itself is required, but an empty array is fine.
template <class T, class F>
std::vector<T> list(const json& obj, const char* key, F element) {
    const json& v = required(obj, key);
    if (!v.is_array()) fail(key, "not a list");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& e : v) out.push_back(element(e));
    return out;
}

std::vector<std::string> texts(const json& obj, const char* key) {
    return list<std::string>(obj, key, [key](const json& e) { return asText(e, key); });
}

std::vector<std::string> shownTexts(const json& obj, const char* key) {
    return list<std::string>(obj, key, [key](const json& e) { return Unicode::shownText(asText(e, key)); });
}

// An absent value leaves no key at all instead of a null; field() reads both back as absent.
template <class T>
void put(ordered_json& out, const char* key, const std::optional<T>& v) {
    if (v) out[key] = *v;
}

// Starting from array() matters: an empty vector is written as [], whereas a default ordered_json
// would be null and list() would reject it as missing.
template <class T>
ordered_json encodeAll(const std::vector<T>& items) {
    ordered_json a = ordered_json::array();
    for (const T& item : items) a.push_back(item.toJson());
    return a;
}

// Mixes the running seed into itself, so the order of calls counts. Unsigned overflow simply
// wraps.
void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

template <class T>
void combineValue(size_t& seed, const T& v) {
    combine(seed, std::hash<T>()(v));
}

// The presence flag goes in first, so an absent text and a present but empty one feed different
// values into the hash.
template <class T>
void combineValue(size_t& seed, const std::optional<T>& v) {
    combine(seed, v.has_value());
    if (v) combineValue(seed, *v);
}

// The size marks where one list ends and the next begins: {"a","b"},{"c"} feeds 2,a,b,1,c while
// {"a"},{"b","c"} feeds 1,a,2,b,c.
template <class T>
void combineValue(size_t& seed, const std::vector<T>& v) {
    combine(seed, v.size());
    for (const T& e : v) combineValue(seed, e);
}

// std::map iterates in key order, so equal maps hash alike however they were filled.
template <class K, class V>
void combineValue(size_t& seed, const std::map<K, V>& m) {
    combine(seed, m.size());
    for (const auto& [k, v] : m) {
        combineValue(seed, k);
        combineValue(seed, v);
    }
}

// The comma fold runs left to right, so the order of the arguments is part of the result.
template <class... Ts>
size_t hashAll(const Ts&... fields) {
    size_t seed = 0;
    (combineValue(seed, fields), ...);
    return seed;
}

}  // namespace

// MARK: Artifact, Pack, ArtRef, Slide

Artifact Artifact::fromJson(const json& j) {
    object(j, "artifact");
    Artifact a;
    a.root = reqText(j, "root");
    a.file = reqText(j, "file");
    a.type = reqText(j, "type");
    a.sha256 = reqText(j, "sha256");
    a.bytes = integer(j, "bytes");
    a.installedBytes = optInteger(j, "installedBytes");
    a.bundle = reqText(j, "bundle");
    a.url = optText(j, "url");
    return a;
}

ordered_json Artifact::toJson() const {
    ordered_json o;
    o["root"] = root;
    o["file"] = file;
    o["type"] = type;
    o["sha256"] = sha256;
    o["bytes"] = bytes;
    put(o, "installedBytes", installedBytes);
    o["bundle"] = bundle;
    put(o, "url", url);
    return o;
}

Pack Pack::fromJson(const json& j) {
    object(j, "pack");
    // Braced initialisers are evaluated left to right, so when several keys are bad the error
    // names the title first, then the detail, then the state.
    return Pack{shownText(j, "title"), shownText(j, "detail"), shownText(j, "state")};
}

ordered_json Pack::toJson() const {
    ordered_json o;
    o["title"] = title;
    o["detail"] = detail;
    o["state"] = state;
    return o;
}

Product::ArtRef Product::ArtRef::fromJson(const json& j) {
    object(j, "art");
    // The pages look the names up under the art folder: one plain file name each.
    auto name = [&j](const char* key) {
        auto text = optText(j, key);
        // An absent card or hero is allowed, but a present name that is not plain makes the whole
        // catalogue unreadable.
        if (text && !isPlainName(*text)) fail(key, "not a plain file name");
        return text;
    };
    return ArtRef{name("card"), name("hero")};
}

ordered_json Product::ArtRef::toJson() const {
    // With neither name present this must still be {} and not null, because Product::fromJson
    // requires the "art" key.
    ordered_json o = ordered_json::object();
    put(o, "card", card);
    put(o, "hero", hero);
    return o;
}

Catalogue::Slide Catalogue::Slide::fromJson(const json& j) {
    object(j, "slide");
    return Slide{reqText(j, "id"), shownText(j, "eyebrow"), shownText(j, "title"), shownText(j, "text")};
}

ordered_json Catalogue::Slide::toJson() const {
    ordered_json o;
    o["id"] = id;
    o["eyebrow"] = eyebrow;
    o["title"] = title;
    o["text"] = text;
    return o;
}

// MARK: Product

Product Product::fromJson(const json& j) {
    object(j, "product");
    Product p;
    p.id = reqText(j, "id");
    p.name = shownText(j, "name");
    p.category = shownText(j, "category");
    p.kind = reqText(j, "kind");
    p.price = integer(j, "price");
    // A price no shop would ask is a broken entry, not a number to show.
    if (p.price < 0 || p.price > highestPrice) fail("price", "out of range");
    p.tagline = shownText(j, "tagline");
    p.description = shownText(j, "description");
    p.bullets = shownTexts(j, "bullets");
    p.presets = shownText(j, "presets");
    p.latest = reqText(j, "latest");
    p.sizeMB = integer(j, "sizeMB");
    p.upgrade = optText(j, "upgrade");
    p.notes = shownTexts(j, "notes");
    p.packs = list<Pack>(j, "packs", [](const json& e) { return Pack::fromJson(e); });
    p.art = ArtRef::fromJson(required(j, "art"));
    p.bundleId = reqText(j, "bundleId");
    p.bundleName = shownText(j, "bundleName");
    p.licenceProduct = optText(j, "licenceProduct");
    p.licence = reqText(j, "licence");
    p.minMacOS = shownText(j, "minMacOS");
    p.platforms = texts(j, "platforms");
    // A single format name that Format::fromRaw does not know rejects the whole catalogue, not
    // just this product.
    p.formats = list<Format>(j, "formats", [](const json& e) {
        auto f = Format::fromRaw(asText(e, "formats"));
        if (!f) fail("formats", "unknown format");
        return *f;
    });
    const json& artifacts = required(j, "artifacts");
    if (!artifacts.is_object()) fail("artifacts", "not a map");
    // The keys are not compared with the formats list. A key that is no format's raw value is kept
    // and written back, but artifact() cannot reach it.
    for (const auto& [key, value] : artifacts.items()) p.artifacts.emplace(key, Artifact::fromJson(value));
    return p;
}

ordered_json Product::toJson() const {
    ordered_json o;
    o["id"] = id;
    o["name"] = name;
    o["category"] = category;
    o["kind"] = kind;
    o["price"] = price;
    o["tagline"] = tagline;
    o["description"] = description;
    o["bullets"] = bullets;
    o["presets"] = presets;
    o["latest"] = latest;
    o["sizeMB"] = sizeMB;
    put(o, "upgrade", upgrade);
    o["notes"] = notes;
    o["packs"] = encodeAll(packs);
    o["art"] = art.toJson();
    o["bundleId"] = bundleId;
    o["bundleName"] = bundleName;
    put(o, "licenceProduct", licenceProduct);
    o["licence"] = licence;
    o["minMacOS"] = minMacOS;
    o["platforms"] = platforms;
    ordered_json fs = ordered_json::array();
    for (Format f : formats) fs.push_back(std::string(f.rawValue()));
    o["formats"] = fs;
    ordered_json as = ordered_json::object();
    for (const auto& [key, a] : artifacts) as[key] = a.toJson();
    o["artifacts"] = as;
    return o;
}

// The pointer leads into this product's own map: it is null when the format has no artifact and
// must not outlive the product or a change to the map.
const Artifact* Product::artifact(Format format) const {
    auto it = artifacts.find(std::string(format.rawValue()));
    return it == artifacts.end() ? nullptr : &it->second;
}

// Keeps the order of formats and drops those without an artifact: formats A, B, C with artifacts
// for C and A give A, C.
std::vector<Format> Product::downloadable() const {
    std::vector<Format> out;
    for (Format f : formats)
        if (artifact(f)) out.push_back(f);
    return out;
}

// A kind outside the four listed is labelled Free; neither price nor licence is consulted.
std::string Product::kindLabel() const {
    if (kind == "flg") return "Flagship";
    if (kind == "rack") return "Rack";
    if (kind == "mini") return "Mini";
    if (kind == "inst") return "Instrument";
    return "Free";
}

// 0 gives "Free" and 49 gives "$49". Decoding has already ruled out negative prices.
std::string Product::priceText() const { return price == 0 ? "Free" : "$" + std::to_string(price); }

// Puts the word "presets" after a leading number: "350" becomes "350 presets" and "350 + extras"
// becomes "350 presets + extras". Text that starts otherwise is only lowercased, and blank text
// gives none.
std::optional<std::string> Product::presetsPhrase() const {
    const std::string trimmed = Unicode::trimmingWhitespace(presets);
    if (trimmed.empty()) return std::nullopt;
    // The trimmed text never starts with a space, so the first word starts at 0.
    const size_t end = trimmed.find(' ');
    const std::string_view word = std::string_view(trimmed).substr(0, end);
    if (Unicode::isAllNumeric(word)) {
        // Without a space end is npos, which substr accepts as a length but throws on as a start,
        // hence the test. The rest keeps its leading space, so none is added.
        const std::string_view rest = end == std::string::npos ? std::string_view() : std::string_view(trimmed).substr(end);
        return std::string(word) + " presets" + std::string(rest);
    }
    return Unicode::lowercased(trimmed);
}

// MARK: Catalogue

Catalogue::Home Catalogue::Home::fromJson(const json& j) {
    object(j, "home");
    Home h;
    h.slides = list<Slide>(j, "slides", [](const json& e) { return Slide::fromJson(e); });
    h.featured = texts(j, "featured");
    h.minis = texts(j, "minis");
    return h;
}

ordered_json Catalogue::Home::toJson() const {
    ordered_json o;
    o["slides"] = encodeAll(slides);
    o["featured"] = featured;
    o["minis"] = minis;
    return o;
}

Catalogue Catalogue::fromJson(const json& j) {
    object(j, "catalogue");
    Catalogue c;
    // Any whole number decodes here. Refusing a schema other than 1 is left to
    // CatalogueLoader::load, which does so for live replies.
    c.schema = integer(j, "schema");
    c.generated = optText(j, "generated");
    c.note = optText(j, "note");
    // Absent roots stay nullopt while {} becomes an empty map, and toJson keeps the two apart.
    if (const json* roots = field(j, "roots")) {
        if (!roots->is_object()) fail("roots", "not a map");
        std::map<std::string, std::string> m;
        for (const auto& [key, value] : roots->items()) m.emplace(key, asText(value, "roots"));
        c.roots = std::move(m);
    }
    c.home = Home::fromJson(required(j, "home"));
    c.products = list<Product>(j, "products", [](const json& e) { return Product::fromJson(e); });
    return c;
}

Catalogue Catalogue::decode(std::string_view jsonBytes) {
    json j;
    try {
        // Parser errors are rethrown as CatalogueDecodeError, so bad syntax and bad content reach
        // the caller as the same type.
        j = json::parse(jsonBytes);
    } catch (const json::exception& e) {
        throw CatalogueDecodeError(std::string("not JSON: ") + e.what());
    }
    return fromJson(j);
}

ordered_json Catalogue::toJson() const {
    ordered_json o;
    o["schema"] = schema;
    put(o, "generated", generated);
    put(o, "note", note);
    if (roots) {
        ordered_json r = ordered_json::object();
        for (const auto& [k, v] : *roots) r[k] = v;
        o["roots"] = r;
    }
    o["home"] = home.toJson();
    o["products"] = encodeAll(products);
    return o;
}

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. It has schema 1 and no products.
const Catalogue& Catalogue::empty() {
    static const Catalogue c{};
    return c;
}

// Decoding does not check that ids are unique; with duplicates the first in list order wins. The
// pointer is good until products changes or the catalogue goes away.
const Product* Catalogue::product(std::string_view id) const {
    for (const Product& p : products)
        if (p.id == id) return &p;
    return nullptr;
}

const Product* Catalogue::productByBundleId(std::string_view bundleId) const {
    for (const Product& p : products)
        if (p.bundleId == bundleId) return &p;
    return nullptr;
}

}  // namespace ql

// hashAll sits in an unnamed namespace inside ql, which code in this same source file can still
// reach as ql::hashAll.
size_t std::hash<ql::Artifact>::operator()(const ql::Artifact& a) const noexcept {
    return ql::hashAll(a.root, a.file, a.type, a.sha256, a.bytes, a.installedBytes, a.bundle, a.url);
}

size_t std::hash<ql::Pack>::operator()(const ql::Pack& p) const noexcept {
    return ql::hashAll(p.title, p.detail, p.state);
}

// Because presence flags and order count, a card alone and a hero alone with the same name feed
// different sequences: 1, name, 0 against 0, 1, name.
size_t std::hash<ql::Product::ArtRef>::operator()(const ql::Product::ArtRef& a) const noexcept {
    return ql::hashAll(a.card, a.hero);
}

size_t std::hash<ql::Catalogue::Slide>::operator()(const ql::Catalogue::Slide& s) const noexcept {
    return ql::hashAll(s.id, s.eyebrow, s.title, s.text);
}

// Takes in the same fields that operator== compares, nested packs, art and artifacts included. A
// field left out would not break lookups but would make products differing only there collide.
size_t std::hash<ql::Product>::operator()(const ql::Product& p) const noexcept {
    return ql::hashAll(p.id, p.name, p.category, p.kind, p.price, p.tagline, p.description, p.bullets,
                       p.presets, p.latest, p.sizeMB, p.upgrade, p.notes, p.packs, p.art, p.bundleId,
                       p.bundleName, p.licenceProduct, p.licence, p.minMacOS, p.platforms, p.formats,
                       p.artifacts);
}
