#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <nlohmann/json.hpp>

#include "GuiApp.h"
#include "ProgramEnv.h"
#include "TestEnv.h"
#include "design/Shots.h"
#include "platform/Shell.h"

namespace fs = std::filesystem;
using ql::test::TempDir;
using ql::test::lines;

namespace {

const std::vector<std::string> withoutMock = {
    "01-home-dark", "02-library-dark", "03-product-solstice-dark", "04-product-mstrip-dark", "05-updates-dark",
    "06-downloads-dark", "07-presets-dark", "08-soundpacks-dark", "09-support-dark", "12-settings-dark",
    "20-account-dark", "01-home-light", "02-library-light", "03-product-solstice-light", "12-settings-light",
    "13-search-dark", "14-product-bollard-dark", "15-downloads-after-install-dark", "16-downloads-panel-dark",
    "17-menubar-dark", "18-updates-demo-dark", "19-library-demo-dark"};
const std::vector<std::string> signedIn = {"21-account-signed-in-dark", "21-account-signed-in-light",
                                           "23-signin-sheet-dark", "24-uninstall-sheet-dark"};

// The program as a user starts it, with a private home that holds one
// installed demo product, so the update screens have a version to bump.
class ShotsRun : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir / "home";
    fs::path out = dir / "shots";
    fs::path state = dir / "shots-state";

    void SetUp() override {
        fs::create_directories(home);
        const auto r = run({"--install", "tessera"}, {});
        ASSERT_EQ(r.status, 0) << r.out;
    }

    ql::Shell::Result run(std::vector<std::string> args, const std::vector<std::string>& env) const {
        std::vector<std::string> full = {"-i"};
        for (const auto& e : ql::test::programEnv(home, dir.path())) full.push_back(e);
        full.push_back("QL_CENTER_MOCK=" + (fs::path(QL_SOURCE_DIR) / "server/mock/mock_server.py").string());
        full.insert(full.end(), env.begin(), env.end());
        full.push_back((fs::path(QL_BINARY_DIR) / "bin/qlcenter").string());
        full.insert(full.end(), args.begin(), args.end());
        return ql::Shell::run("/usr/bin/env", full);
    }

    // Every shot line names a shot in order and a capture that worked; each file is a real picture.
    void expectShots(const std::string& output, const std::vector<std::string>& names) const {
        std::vector<std::string> shown;
        for (const auto& l : lines(output)) {
            if (!l.starts_with("shot ")) continue;
            const size_t colon = l.find(": ");
            ASSERT_NE(colon, std::string::npos) << l;
            shown.push_back(l.substr(5, colon - 5));
            const std::string how = l.substr(colon + 2);
            EXPECT_TRUE(how == "window" || how == "renderer") << l;
        }
        EXPECT_EQ(shown, names) << output;
        for (const auto& name : names) {
            const QImage image(QString::fromStdString((out / (name + ".png")).string()));
            ASSERT_FALSE(image.isNull()) << name;
            EXPECT_FALSE(ql::Shots::blank(image)) << name;
            const bool page = name.find("sheet") == std::string::npos && name.find("panel") == std::string::npos &&
                              name.find("menubar") == std::string::npos;
            if (page) {
                EXPECT_EQ(image.size(), QSize(1440, 900)) << name;
            }
        }
    }

    // The sheet is as large as the shots need and no tile of it is empty.
    void expectContactSheet(size_t count) const {
        const QImage sheet(QString::fromStdString((out / "contact-sheet.png").string()));
        ASSERT_FALSE(sheet.isNull());
        EXPECT_EQ(sheet.size(), ql::Shots::contactSheetSize(count));
        for (size_t i = 0; i < count; ++i) {
            const QRect tile(24 + int(i % 4) * 504, 74 + int(i / 4) * 350, 480, 300);
            EXPECT_FALSE(ql::Shots::blank(sheet.copy(tile))) << "tile " << i;
        }
    }
};

}  // namespace

TEST_F(ShotsRun, EveryShotWithoutTheMockThenTheSignedInOnesInAFreshState) {
    const auto first = run({"--shots", out.string()}, {});
    ASSERT_EQ(first.status, 0) << first.out;
    expectShots(first.out, withoutMock);
    expectContactSheet(withoutMock.size());
    // The test root of the install is gone; the model's files stay beside the output.
    EXPECT_FALSE(fs::exists(state / "root"));
    EXPECT_TRUE(fs::exists(state / "settings.json"));

    // The demo badge sits 24 in from the bottom-right corner of the demo shots only.
    for (const auto& [name, badge] : {std::pair{"18-updates-demo-dark", true}, {"19-library-demo-dark", true},
                                      {"05-updates-dark", false}}) {
        const QImage image(QString::fromStdString((out / (std::string(name) + ".png")).string()));
        const QColor c = image.pixelColor(1440 - 24 - 60, 900 - 24 - 2);
        EXPECT_EQ(ql::test::distance(c, QColor(0xE9, 0xC9, 0x8A)) <= 6, badge) << name << " " << ql::test::describe(c);
    }

    // A second run starts from a fresh state folder and leaves other files of the output alone.
    ql::test::writeFile(state / "left-over", "x");
    ql::test::writeFile(out / "mine.txt", "x");
    const auto second = run({"--shots", out.string()}, {"QL_SHOTS_MOCK="});
    ASSERT_EQ(second.status, 0) << second.out;
    std::vector<std::string> all = withoutMock;
    all.insert(all.end(), signedIn.begin(), signedIn.end());
    expectShots(second.out, all);
    expectContactSheet(all.size());
    EXPECT_FALSE(fs::exists(state / "left-over"));
    EXPECT_TRUE(fs::exists(out / "mine.txt"));
    EXPECT_TRUE(fs::exists(state / "session.json"));
}

TEST_F(ShotsRun, ACatalogueWithoutMStripTakesNoInstallShots) {
    auto catalogue = nlohmann::json::parse(ql::test::readFile(fs::path(QL_SOURCE_DIR) / "resources/catalogue.json"));
    auto& products = catalogue["products"];
    products.erase(std::remove_if(products.begin(), products.end(), [](const auto& p) { return p["id"] == "mstrip"; }),
                   products.end());
    for (const char* list : {"featured"}) {
        auto& ids = catalogue["home"][list];
        ids.erase(std::remove(ids.begin(), ids.end(), "mstrip"), ids.end());
    }
    auto& slides = catalogue["home"]["slides"];
    slides.erase(std::remove_if(slides.begin(), slides.end(), [](const auto& s) { return s["id"] == "mstrip"; }),
                 slides.end());
    ql::test::writeFile(dir / "catalogue.json", catalogue.dump());

    const auto r = run({"--shots", out.string()}, {"QL_CENTER_CATALOGUE=" + (dir / "catalogue.json").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> names;
    for (const auto& n : withoutMock)
        if (!n.starts_with("15-") && !n.starts_with("16-")) names.push_back(n);
    expectShots(r.out, names);
    EXPECT_FALSE(fs::exists(state / "downloads")) << "nothing was downloaded";
}
