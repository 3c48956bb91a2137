/*
 * Checks how catalogue JSON is decoded and encoded, and the lookups and display texts built on the
 * decoded records. productJson() supplies a complete product, documentJson() wraps it in a valid
 * document, and decode() turns that back into text for Catalogue::decode(), so a test can change
 * one key and see the effect on the whole document. Tests of product labels skip the document and
 * call Product::fromJson() directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/Catalogue.h"

using nlohmann::json;
using ql::Catalogue;
using ql::Format;
using ql::Product;

namespace {

// Parsed anew on each call, so callers may edit their copy freely. The vst3 artifact has
// installedBytes and url while the au artifact has neither, which covers both states of these
// optional keys. The short sha256 texts also show that decoding does not check the length of a
// digest.
json productJson() {
    return json::parse(R"({
      "id": "mstrip", "name": "M-Strip", "category": "Channel strip", "kind": "flg", "price": 149,
      "tagline": "One strip.", "description": "Long text.", "bullets": ["a", "b"], "presets": "120",
      "latest": "2.1.0", "sizeMB": 48, "upgrade": "mstrip-pro", "notes": ["fix"],
      "packs": [{"title": "Core", "detail": "40 presets", "state": "Included"}],
      "art": {"card": "mstrip-card", "hero": "mstrip-hero"},
      "bundleId": "com.quellon.mstrip", "bundleName": "M-Strip", "licenceProduct": "mstrip",
      "licence": "paid", "minMacOS": "13.0", "platforms": ["macOS"], "formats": ["vst3", "au"],
      "artifacts": {
        "vst3": {"root": "cdn", "file": "MStrip.zip", "type": "zip", "sha256": "AB12", "bytes": 10,
                 "installedBytes": 20, "bundle": "M-Strip.vst3", "url": "https://x"},
        "au": {"root": "dist", "file": "MStrip.pkg", "type": "pkg", "sha256": "cd34", "bytes": 11,
               "bundle": "M-Strip.component"}
      }
    })");
}

// The default argument is evaluated on every call, so documents do not share a product. The list
// starts out empty in the text and receives exactly one product.
json documentJson(json product = productJson()) {
    json doc = json::parse(R"({"schema": 1, "generated": "2026-01-01", "note": "n", "roots": {"dist": "x"},
      "home": {"slides": [{"id": "s1", "eyebrow": "New", "title": "T", "text": "Body"}],
               "featured": ["mstrip"], "minis": []},
      "products": []})");
    doc["products"].push_back(std::move(product));
    return doc;
}

// Goes through text so that the parser is tested too. dump() itself throws on invalid UTF-8, so
// tests with bad bytes have to call Catalogue::decode() with a literal.
Catalogue decode(const json& doc) { return Catalogue::decode(doc.dump()); }

}  // namespace

TEST(Catalogue, DecodesEveryField) {
    const Catalogue c = decode(documentJson());
    EXPECT_EQ(c.schema, 1);
    EXPECT_EQ(c.generated, "2026-01-01");
    ASSERT_EQ(c.home.slides.size(), 1u);
    EXPECT_EQ(c.home.slides[0], (Catalogue::Slide{"s1", "New", "T", "Body"}));
    ASSERT_EQ(c.products.size(), 1u);
    const Product& p = c.products[0];
    EXPECT_EQ(p.price, 149);
    EXPECT_EQ(p.upgrade, "mstrip-pro");
    EXPECT_EQ(p.formats, (std::vector<Format>{Format::vst3, Format::au}));
    // artifact() returns a pointer that is null when the product has no such artifact, as for app
    // below. The assertion stops the test before the next line dereferences it.
    ASSERT_NE(p.artifact(Format::vst3), nullptr);
    EXPECT_EQ(p.artifact(Format::vst3)->installedBytes, 20);
    // A missing optional number becomes nullopt, not 0, so an unknown size stays distinct from an
    // empty one.
    EXPECT_EQ(p.artifact(Format::au)->installedBytes, std::nullopt);
    EXPECT_EQ(p.artifact(Format::app), nullptr);
    EXPECT_EQ(p.packs[0].state, "Included");
}

// One bad product makes the whole document fail; it is not dropped from the list while the others
// are kept.
TEST(Catalogue, StrictReaderRefusesTheWholeDocument) {
    using Edit = std::function<void(json&)>;
    // Each row edits one valid product and states whether the document still decodes. Prices must
    // be whole numbers from 0 to highestPrice: 2.0 passes, while 1.5, -1 and highestPrice + 1 do
    // not. That range is specific to price, since a negative bytes value is accepted. An unknown
    // name is refused in formats but tolerated as a key in artifacts.
    struct Row {
        const char* what;
        Edit edit;
        bool decodes;
    } rows[] = {
        {"unknown format in formats", [](json& p) { p["formats"].push_back("aax"); }, false},
        {"unknown artifact key is kept", [](json& p) { p["artifacts"]["aax"] = p["artifacts"]["au"]; }, true},
        {"minMacOS missing", [](json& p) { p.erase("minMacOS"); }, false},
        {"required key null", [](json& p) { p["name"] = nullptr; }, false},
        {"price as text", [](json& p) { p["price"] = "149"; }, false},
        {"price 1.5", [](json& p) { p["price"] = 1.5; }, false},
        {"price true", [](json& p) { p["price"] = true; }, false},
        {"price 2.0 is whole", [](json& p) { p["price"] = 2.0; }, true},
        {"price above 64 bits", [](json& p) { p["price"] = 18446744073709551615ULL; }, false},
        {"price negative", [](json& p) { p["price"] = -5; }, false},
        {"price -1", [](json& p) { p["price"] = -1; }, false},
        {"price 2^62", [](json& p) { p["price"] = int64_t(1) << 62; }, false},
        {"price one above the highest", [](json& p) { p["price"] = ql::Product::highestPrice + 1; }, false},
        {"price the highest", [](json& p) { p["price"] = ql::Product::highestPrice; }, true},
        {"price 0 is free", [](json& p) { p["price"] = 0; }, true},
        {"bytes negative is still an integer", [](json& p) { p["artifacts"]["au"]["bytes"] = -1; }, true},
        {"upgrade as number", [](json& p) { p["upgrade"] = 3; }, false},
        {"optionals null", [](json& p) {
             // For an optional key, null means the same as leaving it out. For a required key such
             // as name, null is an error.
             p["upgrade"] = nullptr;
             p["licenceProduct"] = nullptr;
             p["art"]["card"] = nullptr;
             p["artifacts"]["vst3"]["url"] = nullptr;
             p["artifacts"]["vst3"]["installedBytes"] = nullptr;
         }, true},
        {"optionals absent", [](json& p) {
             p.erase("upgrade");
             p.erase("licenceProduct");
             // An art object with neither card nor hero is valid, although a name that is present
             // must pass the file name checks below.
             p["art"] = json::object();
         }, true},
        {"unlisted keys anywhere", [](json& p) {
             // Keys the reader does not know are skipped at every level, so a newer document with
             // additional fields can still be read.
             p["extra"] = {1, 2};
             p["art"]["thumb"] = "x";
             p["packs"][0]["price"] = 3;
             p["artifacts"]["au"]["signature"] = "y";
         }, true},
        {"format upper case", [](json& p) { p["formats"] = {"VST3"}; }, false},
        {"bullet not text", [](json& p) { p["bullets"].push_back(7); }, false},
        {"artifacts as list", [](json& p) { p["artifacts"] = json::array(); }, false},
        {"artifact without bundle", [](json& p) { p["artifacts"]["au"].erase("bundle"); }, false},
        {"pack without state", [](json& p) { p["packs"][0].erase("state"); }, false},
        // Art names are looked up under the art folder: one plain file name each.
        {"art card with a folder", [](json& p) { p["art"]["card"] = "../../../etc/passwd"; }, false},
        {"art hero with a folder", [](json& p) { p["art"]["hero"] = "covers/x.png"; }, false},
        {"art card from the root", [](json& p) { p["art"]["card"] = "/etc/passwd"; }, false},
        {"art card dot-dot", [](json& p) { p["art"]["card"] = ".."; }, false},
        {"art card empty", [](json& p) { p["art"]["card"] = ""; }, false},
        {"art card with a NUL", [](json& p) { p["art"]["card"] = std::string("a\0b", 3); }, false},
        {"art card plain with dots", [](json& p) { p["art"]["card"] = "m.strip-card.v2.png"; }, true},
        {"product not an object", [](json& p) { p = "mstrip"; }, false},
    };
    for (const Row& r : rows) {
        // Starts from a fresh product for each row, so edits do not add up. An edit may also
        // replace the whole value, as the last row does with a string.
        json p = productJson();
        r.edit(p);
        bool ok = true;
        // Only a CatalogueDecodeError counts as a refusal. Another exception type, such as one
        // escaping from the JSON library, would leave the loop and fail the test.
        try {
            decode(documentJson(p));
        } catch (const ql::CatalogueDecodeError&) {
            ok = false;
        }
        EXPECT_EQ(ok, r.decodes) << r.what;
    }
}

TEST(Catalogue, StacksOfCombiningMarksAreCutInEveryShownText) {
    std::string stack = "e";
    // U+0301 takes two bytes, so the stack is 1 + 5000 * 2 = 10,001 bytes for one visible letter.
    // The expected cut keeps four marks, which makes 9 bytes.
    for (int i = 0; i < 5000; ++i) stack += "\xCC\x81";
    const std::string cut = "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81";
    json p = productJson();
    // The key is appended after the marks to show that the text following a cut stack survives:
    // name becomes the shortened letter plus "name".
    for (const char* key : {"name", "category", "tagline", "description", "presets", "bundleName", "minMacOS"})
        p[key] = stack + key;
    p["bullets"] = {stack, "plain"};
    p["notes"] = {stack};
    p["packs"][0] = {{"title", stack}, {"detail", stack}, {"state", stack}};
    json doc = documentJson(p);
    // The slide's id stays plain, since the rule is for shown text; the other three fields each
    // receive a full stack.
    doc["home"]["slides"][0] = {{"id", "s1"}, {"eyebrow", stack}, {"title", stack}, {"text", stack}};
    const Catalogue c = decode(doc);
    const Product& q = c.products.at(0);
    EXPECT_EQ(q.name, cut + "name");
    EXPECT_EQ(q.category, cut + "category");
    EXPECT_EQ(q.tagline, cut + "tagline");
    EXPECT_EQ(q.description, cut + "description");
    EXPECT_EQ(q.presets, cut + "presets");
    EXPECT_EQ(q.bundleName, cut + "bundleName");
    EXPECT_EQ(q.minMacOS, cut + "minMacOS");
    EXPECT_EQ(q.bullets, (std::vector<std::string>{cut, "plain"}));
    EXPECT_EQ(q.notes, std::vector<std::string>{cut});
    EXPECT_EQ(q.packs.at(0), (ql::Pack{cut, cut, cut}));
    EXPECT_EQ(c.home.slides.at(0), (Catalogue::Slide{"s1", cut, cut, cut}));
    // Identifiers are matched, never shown as prose: they stay as sent.
    json ids = productJson();
    ids["id"] = stack;
    ids["bundleId"] = stack;
    EXPECT_EQ(decode(documentJson(ids)).products.at(0).id, stack);
    EXPECT_EQ(decode(documentJson(ids)).products.at(0).bundleId, stack);
}

TEST(Catalogue, TopLevelRules) {
    json doc = documentJson();
    // Covers both ways for an optional top-level value to be missing: two keys are erased and the
    // third is null. All three must end up as empty optionals.
    doc.erase("generated");
    doc.erase("note");
    doc["roots"] = nullptr;
    doc["extra"] = {{"a", 1}};
    const Catalogue c = decode(doc);
    EXPECT_FALSE(c.generated || c.note || c.roots);

    // Each round removes one required key from a fresh document, so a failure can be traced to
    // that key alone.
    for (const char* key : {"schema", "home", "products"}) {
        json d = documentJson();
        d.erase(key);
        EXPECT_THROW(decode(d), ql::CatalogueDecodeError) << key;
    }
    json badRoots = documentJson();
    // roots as a whole is optional, but once present its values must be text.
    badRoots["roots"]["dist"] = 1;
    EXPECT_THROW(decode(badRoots), ql::CatalogueDecodeError);
    // The three inputs fail at different points: text that stops too early, valid JSON that is not
    // an object, and a complete document whose note holds the bytes C0 AF, which are not valid
    // UTF-8.
    EXPECT_THROW(Catalogue::decode("{\"schema\": 1,"), ql::CatalogueDecodeError);
    EXPECT_THROW(Catalogue::decode("[]"), ql::CatalogueDecodeError);
    EXPECT_THROW(Catalogue::decode("{\"schema\":1,\"home\":{\"slides\":[],\"featured\":[],\"minis\":[]},"
                                   "\"products\":[],\"note\":\"\xC0\xAF\"}"),
                 ql::CatalogueDecodeError);
}

TEST(Catalogue, EncoderWritesFieldOrderAndOnlyPresentOptionals) {
    json p = productJson();
    // Removed so that the expected list can show that an absent optional is left out and not
    // written as null.
    p.erase("upgrade");
    const Catalogue c = decode(documentJson(p));
    const auto out = c.toJson();
    std::vector<std::string> keys;
    // Collects keys in the order they are written. The comparison works because toJson() keeps
    // insertion order; a plain nlohmann::json object would list them alphabetically.
    for (const auto& [k, v] : out["products"][0].items()) keys.push_back(k);
    const std::vector<std::string> expected = {
        "id", "name", "category", "kind", "price", "tagline", "description", "bullets", "presets", "latest",
        "sizeMB", "notes", "packs", "art", "bundleId", "bundleName", "licenceProduct", "licence", "minMacOS",
        "platforms", "formats", "artifacts"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(out.begin().key(), "schema");
    // The same rule one level down: the au artifact came without installedBytes, so the output
    // must not invent it.
    EXPECT_FALSE(out["products"][0]["artifacts"]["au"].contains("installedBytes"));
    // Round trip gives equal records.
    const Catalogue again = Catalogue::decode(out.dump());
    EXPECT_EQ(again.products, c.products);
    // Equal products must have equal hashes, or unordered containers would fail to find them.
    EXPECT_EQ(std::hash<Product>()(again.products[0]), std::hash<Product>()(c.products[0]));
}

TEST(Catalogue, LookupsTakeTheFirstMatch) {
    json doc = documentJson();
    // Shares its id with the first product but has its own name and bundle id, so the test can
    // tell which record a lookup returned.
    json second = productJson();
    second["name"] = "Second";
    second["bundleId"] = "com.quellon.other";
    doc["products"].push_back(second);
    const Catalogue c = decode(doc);
    ASSERT_NE(c.product("mstrip"), nullptr);
    // Duplicate ids are no decode error; the earlier record hides the later one. The comparison is
    // case-sensitive, so MSTRIP finds nothing and gives null.
    EXPECT_EQ(c.product("mstrip")->name, "M-Strip");
    EXPECT_EQ(c.product("MSTRIP"), nullptr);
    ASSERT_NE(c.productByBundleId("com.quellon.other"), nullptr);
    // The product hidden from lookup by id can still be reached through its distinct bundle id.
    EXPECT_EQ(c.productByBundleId("com.quellon.other")->name, "Second");
    EXPECT_EQ(c.productByBundleId("com.quellon.none"), nullptr);
}

TEST(Catalogue, Empty) {
    // The fallback value has the same schema number as a real document but no content and no
    // optional values.
    const Catalogue& e = Catalogue::empty();
    EXPECT_EQ(e.schema, 1);
    EXPECT_TRUE(e.products.empty() && e.home.slides.empty() && e.home.featured.empty() && e.home.minis.empty());
    EXPECT_FALSE(e.generated || e.note || e.roots);
}

TEST(Product, Downloadable) {
    Product p = Product::fromJson(productJson());
    p.formats = {Format::vst3, Format::au, Format::app};
    // Leaves vst3 listed in formats without a file behind it, so it must drop out of the result
    // while au and app keep their order.
    p.artifacts.erase("vst3");
    p.artifacts["app"] = p.artifacts["au"];
    EXPECT_EQ(p.downloadable(), (std::vector<Format>{Format::au, Format::app}));
    // The result follows formats item by item: au stays, vst3 has no artifact and goes, and au
    // stays again. Duplicates are not merged.
    p.formats = {Format::au, Format::vst3, Format::au};
    EXPECT_EQ(p.downloadable(), (std::vector<Format>{Format::au, Format::au}));
}

TEST(Product, LabelsAndPrice) {
    Product p = Product::fromJson(productJson());
    // Kinds are matched exactly. FLG in upper case, the empty text and an unknown kind all get the
    // label Free.
    struct Kind {
        const char* kind;
        const char* label;
    } kinds[] = {{"flg", "Flagship"}, {"rack", "Rack"}, {"mini", "Mini"}, {"inst", "Instrument"},
                 {"FLG", "Free"},     {"", "Free"},     {"bundle", "Free"}};
    for (const Kind& k : kinds) {
        p.kind = k.kind;
        EXPECT_EQ(p.kindLabel(), k.label) << k.kind;
    }
    // Like the kind, the licence is compared with its case, so a capitalised Paid does not count
    // as paid.
    p.licence = "Paid";
    EXPECT_FALSE(p.isPaid());
    p.licence = "paid";
    EXPECT_TRUE(p.isPaid());
    // The licence is still "paid" at this point, so the text Free comes from the price alone.
    p.price = 0;
    EXPECT_EQ(p.priceText(), "Free");
    // Prices are whole dollars, printed without a thousands separator or decimals.
    p.price = 1299;
    EXPECT_EQ(p.priceText(), "$1299");
    p.price = 5;
    EXPECT_EQ(p.priceText(), "$5");
}

TEST(Product, PresetsPhrase) {
    // The phrase is trimmed and lower-cased, and a blank text gives nullopt. If the first word is
    // purely a number, "presets" is added after it: "120 factory  sounds" becomes "120 presets
    // factory  sounds" with its double space intact. "120+" and "120," are not pure numbers, so
    // those texts gain no word.
    struct Row {
        const char* presets;
        std::optional<std::string> phrase;
    } rows[] = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"\u00A0\u2003", std::nullopt},  // other space separators
        {"\t120\t", "120 presets"},
        {"  120  ", "120 presets"},
        {"120+", "120+"},
        {"120, all new", "120, all new"},
        {"120 factory  sounds", "120 presets factory  sounds"},
        {"Factory Presets", "factory presets"},
        {"\u0663\u0660 arabic", "\u0663\u0660 presets arabic"},  // other numerals count
        {"\u00BD", "\u00BD presets"},
        {"\u00C9TUDES", "\u00E9tudes"},  // Unicode lower-casing
        {"\nLine", "\nline"},             // line breaks are not trimmed
    };
    for (const Row& r : rows) {
        // Only the presets text varies between rows; the remaining fields come from the valid
        // sample.
        Product p = Product::fromJson(productJson());
        p.presets = r.presets;
        EXPECT_EQ(p.presetsPhrase(), r.phrase) << "'" << r.presets << "'";
    }
}

TEST(Format, NamesAndLookups) {
    // These positions pin the order of allCases(), with vst3 first and app third.
    EXPECT_EQ(Format::allCases()[0], Format::vst3);
    EXPECT_EQ(Format::allCases()[2], Format::app);
    EXPECT_EQ(Format(Format::au).title(), "Audio Unit");
    EXPECT_EQ(Format(Format::au).ext(), "component");
    EXPECT_EQ(Format(Format::app).userSubpath(), "Applications");
    EXPECT_EQ(Format(Format::vst3).badge(), "VST3");
    EXPECT_EQ(Format::fromRaw("au"), Format::au);
    // fromRaw() takes the exact spelling used in the catalogue, so upper case is refused. from()
    // below ignores case and takes a bundle's file extension, where au is spelled component.
    EXPECT_EQ(Format::fromRaw("AU"), std::nullopt);
    EXPECT_EQ(Format::from("COMPONENT"), Format::au);
    EXPECT_EQ(Format::from("Vst3"), Format::vst3);
    EXPECT_EQ(Format::from("app"), Format::app);
    EXPECT_EQ(Format::from("dll"), std::nullopt);
}
