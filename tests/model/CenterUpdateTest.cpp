#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "TestEnv.h"
#include "model/CenterUpdate.h"
#include "model/DownloadsFolder.h"
#include "model/FeedScanner.h"
#include "model/NotificationText.h"

using ql::CenterUpdate;
namespace fs = std::filesystem;

namespace {

std::string item(const std::string& inner) { return "<rss><channel><item>" + inner + "</item></channel></rss>"; }
const std::string kEnclosure = "<enclosure url=\"https://q.example/c.zip\" length=\"123\"/>";

}  // namespace

TEST(CenterUpdate, ReadsTheFirstItemByThePatterns) {
    const std::string feed =
        "<rss><channel><item><sparkle:shortVersionString> 2.1.0\t</sparkle:shortVersionString>"
        "<description><![CDATA[<ul><li>One</li><li>Two <a href=\"x\">link</a> &amp; more</li><li></li></ul>]]>"
        "</description><enclosure url=\"https://q.example/c.zip?a=1&amp;b=2&lt;\" length=\"+42\"/></item>"
        "<item><sparkle:shortVersionString>9.0.0</sparkle:shortVersionString>" + kEnclosure + "</item></channel></rss>";
    const auto u = CenterUpdate::parse(feed);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->version, "2.1.0");
    EXPECT_EQ(u->url, "https://q.example/c.zip?a=1&b=2&lt;");
    EXPECT_EQ(u->bytes, 42);
    EXPECT_EQ(u->notes, (std::vector<std::string>{"One", "Two link &amp; more", ""}));
}

TEST(CenterUpdate, VersionSourcesAndTheirOrder) {
    struct Case {
        std::string inner;
        std::optional<std::string> version;
    } cases[] = {
        {"<sparkle:version>3.0</sparkle:version>", "3.0"},
        {"<x sparkle:shortVersionString=\"4.0\"/><sparkle:version>3.0</sparkle:version>", "4.0"},
        {"<sparkle:shortVersionString>5.0</sparkle:shortVersionString><x sparkle:shortVersionString=\"4.0\"/>", "5.0"},
        // The attribute form of sparkle:version is not read.
        {"<x sparkle:version=\"3.0\"/>", std::nullopt},
        // An element holding markup does not match; the next source is tried.
        {"<sparkle:shortVersionString><b>5</b></sparkle:shortVersionString><sparkle:version>3</sparkle:version>", "3"},
        {"<sparkle:shortVersionString>\n2.0</sparkle:shortVersionString>", "\n2.0"},
        {"<sparkle:shortVersionString></sparkle:shortVersionString>", ""},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto u = CenterUpdate::parse(item(c.inner + kEnclosure));
        if (!c.version) {
            EXPECT_FALSE(u) << c.inner;
            continue;
        }
        ASSERT_TRUE(u) << c.inner;
        EXPECT_EQ(u->version, *c.version) << c.inner;
    }
}

TEST(CenterUpdate, AddressAndLength) {
    const std::string v = "<sparkle:version>2</sparkle:version>";
    EXPECT_FALSE(CenterUpdate::parse(item(v + "<enclosure length=\"5\"/>")));
    EXPECT_FALSE(CenterUpdate::parse(item(v + "<enclosure url=\"not a url\"/>")));
    // The name matches anywhere, the first match wins.
    EXPECT_EQ(CenterUpdate::parse(item(v + "<a xurl=\"https://a.example/1\" url=\"https://b.example/2\"/>"))->url,
              "https://a.example/1");
    struct Case {
        std::string length;
        int64_t bytes;
    } lengths[] = {{"length=\"abc\"", 0}, {"", 0},           {"length=\"-7\"", -7},
                   {"length=\"+-7\"", 0}, {"length=\" 7\"", 0}, {"length=\"99999999999999999999\"", 0},
                   {"contentlength=\"8\"", 8}};
    for (const auto& c : lengths)
        EXPECT_EQ(CenterUpdate::parse(item(v + "<e url=\"https://a.example/\" " + c.length + "/>"))->bytes, c.bytes)
            << c.length;
}

TEST(CenterUpdate, HostileDocumentsEndCleanly) {
    const std::string good = "<sparkle:version>2</sparkle:version>" + kEnclosure;
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]><rss><item><sparkle:version>&lol9;</sparkle:version>" + kEnclosure + "</item></rss>";
    const std::string big(1 << 20, '<');
    struct Case {
        std::string name;
        std::string feed;
        bool parses;
    } cases[] = {
        {"empty", "", false},
        {"truncated in the item", "<rss><item>" + good.substr(0, 30), false},
        {"truncated after the open tag", "<item>", false},
        {"no closing quote", item("<sparkle:version>2</sparkle:version><e url=\"https://a.example/"), false},
        {"nested items take the first close", "<item><item>" + good + "</item></item>", true},
        {"billion laughs stays undecoded", laughs, true},
        {"one MiB of open brackets", big, false},
        {"one MiB of brackets before the fields", "<item>" + big + good + "</item>", true},
        {"one MiB of notes", "<item>" + good + "<description>" + std::string(1 << 20, 'x') + "<li>a", false},
        {"NUL bytes", std::string("<item>\0", 7) + good + "</item>", true},
    };
    for (const auto& c : cases) {
        const auto u = CenterUpdate::parse(c.feed);
        EXPECT_EQ(u.has_value(), c.parses) << c.name;
    }
    // The undecoded entity names the version, so it can never name a file.
    EXPECT_EQ(CenterUpdate::parse(laughs)->version, "&lol9;");
    EXPECT_FALSE(CenterUpdate::parse(laughs)->usableWith("https://q.example"));

    // Many unclosed list items and tags: linear work, every note found.
    std::string notes = "<item>" + good + "<description>";
    for (int i = 0; i < 50000; ++i) notes += "<li>n<b>" + std::to_string(i) + "</b></li><li";
    notes += "</description></item>";
    const auto many = CenterUpdate::parse(notes);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->notes.size(), 50000u);
    EXPECT_EQ(many->notes[49999], "n49999");
}

TEST(CenterUpdate, StripTagsFollowsTheMarkupPattern) {
    using ql::FeedScanner::stripTags;
    EXPECT_EQ(stripTags("a<b>c</b>d"), "acd");
    EXPECT_EQ(stripTags("a<>b"), "a<>b");
    EXPECT_EQ(stripTags("a<b<c>d"), "ad");
    EXPECT_EQ(stripTags("a<b"), "a<b");
    EXPECT_EQ(stripTags("x<<y>z"), "xz");
}

TEST(CenterUpdate, OnlyAPlainVersionFromTheServersHostIsUsable) {
    auto make = [](std::string version, std::string url) {
        CenterUpdate u;
        u.version = std::move(version);
        u.url = std::move(url);
        return u;
    };
    struct Case {
        std::string server, version, url;
        bool usable;
    } cases[] = {
        {"https://q.example", "2.1.0", "https://q.example/c.zip", true},
        {"https://q.example", "2.1.0-beta+7", "https://Q.EXAMPLE:8443/c.zip", true},
        {"https://q.example", "2.1.0", "http://q.example/c.zip", false},
        {"https://q.example", "2.1.0", "https://evil.example/c.zip", false},
        {"https://q.example", "2.1.0", "https://q.example.evil.example/c.zip", false},
        {"https://q.example", "2.1.0", "file:///etc/passwd", false},
        {"http://127.0.0.1:9000", "2.1.0", "http://127.0.0.1:9001/c.zip", true},
        {"http://127.0.0.1:9000", "2.1.0", "https://127.0.0.1/c.zip", true},
        {"http://127.0.0.1:9000", "2.1.0", "http://localhost/c.zip", false},
        {"https://q.example", "../../x", "https://q.example/c.zip", false},
        {"https://q.example", "2.1/0", "https://q.example/c.zip", false},
        {"https://q.example", "\n2.1.0", "https://q.example/c.zip", false},
        {"https://q.example", "", "https://q.example/c.zip", false},
        // Empty pieces would name the file apart from the version it orders as.
        {"https://q.example", "9.9.9.", "https://q.example/c.zip", false},
        {"https://q.example", ".9.9", "https://q.example/c.zip", false},
        {"https://q.example", "9..9", "https://q.example/c.zip", false},
        {"https://q.example", "2.0-", "https://q.example/c.zip", false},
        {"https://q.example", "2.0-+1", "https://q.example/c.zip", false},
        {"https://q.example", "2.0-rc.1", "https://q.example/c.zip", true},
        {"https://q.example", std::string(32, '1'), "https://q.example/c.zip", true},
        {"https://q.example", std::string(33, '1'), "https://q.example/c.zip", false},
        {"", "2.1.0", "https://q.example/c.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.version, c.url).usableWith(c.server), c.usable) << c.server << " " << c.version << " " << c.url;
    EXPECT_EQ(make("2.1.0", "").fileName(), "Quellon-Center-2.1.0.zip");
}

TEST(DownloadsFolder, ReadsTheUserDirsLikeXdgUserDir) {
    const fs::path home = "/home/u";
    struct Case {
        std::string text;
        fs::path folder;
    } cases[] = {
        {"", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n", "/home/u/Telechargements"},
        {"# comment\n  XDG_DOWNLOAD_DIR=\"/data/dl\"\nXDG_MUSIC_DIR=\"$HOME/M\"\n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/u/My \"Files\""},
        // Switched off (the home itself), relative, unquoted or other variables: the default.
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"dl\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=$HOME/dl\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEdl\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$(rm -rf /)\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/x\"; rm -rf /\n", "/home/u/Downloads"},
    };
    for (const auto& c : cases) EXPECT_EQ(ql::DownloadsFolder::fromUserDirs(c.text, home), c.folder) << c.text;
}

TEST(DownloadsFolder, CurrentUsesTheConfigFolder) {
    ql::test::TempDir t;
    ql::test::ScopedEnv home("HOME", t.path().string());
    ql::test::ScopedEnv config("XDG_CONFIG_HOME", (t / "cfg").string());
    EXPECT_EQ(ql::DownloadsFolder::current(), t / "Downloads");
    fs::create_directories(t / "cfg");
    std::ofstream(t / "cfg/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n";
    EXPECT_EQ(ql::DownloadsFolder::current(), t / "dl");
    // A link to a plain file is read like the file.
    fs::rename(t / "cfg/user-dirs.dirs", t / "dirs-file");
    fs::create_symlink(t / "dirs-file", t / "cfg/user-dirs.dirs");
    EXPECT_EQ(ql::DownloadsFolder::current(), t / "dl");
}

// Whatever stands there instead of a small plain file gives the default at
// once: it is never waited on, nor read without end.
TEST(DownloadsFolder, AnythingButASmallPlainFileGivesTheDefault) {
    ql::test::TempDir t;
    ql::test::ScopedEnv home("HOME", t.path().string());
    ql::test::ScopedEnv config("XDG_CONFIG_HOME", (t / "cfg").string());
    const fs::path file = t / "cfg/user-dirs.dirs";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
        {"a huge file", [&] {
             std::ofstream(file) << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n" << std::string(1 << 20, '#');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(t / "cfg");
        fs::create_directories(t / "cfg");
        c.plant();
        EXPECT_EQ(ql::DownloadsFolder::current(), t / "Downloads");
    }
}

TEST(NotificationText, BodyIsPlainTextForAMarkupReader) {
    using namespace ql::NotificationText;
    EXPECT_EQ(body("Fix <b>bold</b> & \"quotes\" 'here' <a href=\"x\">"),
              "Fix &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quotes&quot; &#39;here&#39; &lt;a href=&quot;x&quot;&gt;");
    EXPECT_EQ(body("&amp;"), "&amp;amp;");
    EXPECT_EQ(body(std::string("a\0b\xff", 4)), "ab\xEF\xBF\xBD");
    EXPECT_EQ(title(std::string("M-Strip <1.1>\0\xc3", 15)), "M-Strip <1.1>\xEF\xBF\xBD");
}
