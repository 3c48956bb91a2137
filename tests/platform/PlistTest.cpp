#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/BundleInfo.h"
#include "platform/CodeSeal.h"
#include "platform/Plist.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;
using ql::Plist;

namespace {

// An XML property list whose dictionary holds `levels` arrays inside each other.
std::string nestedXml(size_t levels) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>com.quellon.deep</string><key>Deep</key>";
    for (size_t i = 0; i < levels; ++i) doc += "<array>";
    doc += "<true/>";
    for (size_t i = 0; i < levels; ++i) doc += "</array>";
    return doc + "</dict></plist>\n";
}

// A binary property list ("bplist00") of arrays and integers, written the
// way the format lays it out: objects, offset table, trailer.
struct Binary {
    struct Object {
        std::vector<uint32_t> refs;  // an array when `array`
        bool array = false;
    };
    std::vector<Object> objects;

    uint32_t integer() {
        objects.push_back({});
        return static_cast<uint32_t>(objects.size() - 1);
    }
    uint32_t array(std::vector<uint32_t> refs) {
        objects.push_back({std::move(refs), true});
        return static_cast<uint32_t>(objects.size() - 1);
    }

    static void put(std::string& out, uint64_t v, size_t size) {
        for (size_t k = size; k-- > 0;) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    }

    std::string bytes(uint32_t top) const {
        std::string out = "bplist00";
        std::vector<uint64_t> offsets;
        for (const Object& o : objects) {
            offsets.push_back(out.size());
            if (!o.array) {
                out += '\x10';  // a one-byte integer
                out += '\x07';
                continue;
            }
            if (o.refs.size() < 15) {
                out += static_cast<char>(0xA0 | o.refs.size());
            } else {
                out += '\xAF';
                out += '\x13';  // an eight-byte count follows
                put(out, o.refs.size(), 8);
            }
            for (uint32_t r : o.refs) put(out, r, 4);
        }
        const uint64_t table = out.size();
        for (uint64_t off : offsets) put(out, off, 8);
        out += std::string(6, '\0');
        out += '\x08';  // offset size
        out += '\x04';  // reference size
        put(out, objects.size(), 8);
        put(out, top, 8);
        put(out, table, 8);
        return out;
    }
};

std::string nestedBinary(size_t levels) {
    Binary b;
    uint32_t inner = b.integer();
    for (size_t i = 0; i < levels; ++i) inner = b.array({inner});
    return b.bytes(inner);
}

}  // namespace

// libplist recurses once per level: a document nested far deeper than any
// real one ends the process unless it is refused before the library sees it.
TEST(Plist, RefusesDocumentsNestedBeyondTheLimitInEitherFormat) {
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    };
    // The XML limit counts elements: <plist>, <dict> and the arrays.
    const size_t xmlRoom = Plist::kMaxDepth - 2;
    const std::vector<Case> cases = {
        {"xml at the limit", nestedXml(xmlRoom), true},
        {"xml one level deeper", nestedXml(xmlRoom + 1), false},
        {"xml 100,000 levels", nestedXml(100'000), false},
        {"binary at the limit", nestedBinary(Plist::kMaxDepth - 1), true},
        {"binary one level deeper", nestedBinary(Plist::kMaxDepth), false},
        {"binary 100,000 levels", nestedBinary(100'000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Plist::parse(c.bytes).has_value(), c.readable);
    }
}

TEST(Plist, RefusesBinaryGraphsThatLoopOrExplodeWhenCopied) {
    {
        // An array that holds itself.
        Binary b;
        b.objects.push_back({{0}, true});
        EXPECT_FALSE(Plist::parse(b.bytes(0)));
    }
    {
        // Sixty levels of "twice the level below": shallow, but 2^60 nodes once copied.
        Binary b;
        uint32_t inner = b.integer();
        for (int i = 0; i < 60; ++i) inner = b.array({inner, inner});
        EXPECT_FALSE(Plist::parse(b.bytes(inner)));
    }
    {
        // Sharing in moderation is what writers do, and reads.
        Binary b;
        uint32_t leaf = b.integer();
        std::vector<uint32_t> many(40, leaf);
        uint32_t wide = b.array(many);
        uint32_t top = b.array({wide, wide, leaf});
        auto p = Plist::parse(b.bytes(top));
        ASSERT_TRUE(p);
        EXPECT_EQ(plist_array_get_size(p->node()), 3u);
        EXPECT_EQ(plist_array_get_size(plist_array_get_item(p->node(), 0)), 40u);
    }
    {
        // Offsets or references outside the document.
        std::string bad = nestedBinary(3);
        bad[bad.size() - 1] = '\x7F';  // offset table beyond the end
        EXPECT_FALSE(Plist::parse(bad));
    }
}

TEST(Plist, EveryMarkupOfARealPropertyListStillReads) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist [ <!ENTITY x \"<dict>\"> ]>\n"
                            "<!-- <dict><dict><dict> in a comment -->\n"
                            "<plist version=\"1.0\"><dict><key>A</key><string><![CDATA[<array><array>]]> &lt;b&gt;</string>"
                            "<key>B</key><array/><key>C</key><dict/></dict></plist>\n";
    auto p = Plist::parse(xml);
    ASSERT_TRUE(p);
    EXPECT_EQ(Plist::string(p->node(), "A"), "<array><array> <b>");

    // A binary Info.plist as Python's plistlib writes it (shared strings included).
    TempDir tmp;
    fs::create_directories(tmp / "B.vst3/Contents");
    ASSERT_EQ(sh("python3 -I -c 'import plistlib,sys; sys.stdout.buffer.write(plistlib.dumps({"
                 "\"CFBundleIdentifier\": \"com.quellon.bin\", \"CFBundleShortVersionString\": \"2.0\", "
                 "\"Same\": [\"com.quellon.bin\"] * 20, \"Nested\": {\"a\": [[{\"b\": True}]]}}, "
                 "fmt=plistlib.FMT_BINARY))' > " +
                 (tmp / "B.vst3/Contents/Info.plist").string())
                  .status,
              0);
    auto info = ql::BundleInfo::read(tmp / "B.vst3");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier, "com.quellon.bin");
    EXPECT_EQ(info->version, "2.0");
}

// The seal is a property list too: one nested too deep cannot be read, and
// the bundle does not pass.
TEST(Plist, ADeepSealIsAnUnreadableSeal) {
    TempDir tmp;
    const fs::path b = makeSealedBundle(tmp / "Deep.vst3", "com.quellon.deep");
    std::string seal = readFile(b / ql::CodeSeal::sealPath);
    std::string nest;
    for (int i = 0; i < 100'000; ++i) nest += "<array>";
    for (int i = 0; i < 100'000; ++i) nest += "</array>";
    seal.insert(seal.rfind("</dict>"), "<key>zz</key>" + nest);
    writeFile(b / ql::CodeSeal::sealPath, seal);
    EXPECT_EQ(ql::CodeSeal::verify(b, true, "Deep.vst3"),
              std::vector<std::string>{"Deep.vst3: invalid signature (the seal cannot be read)"});
}
