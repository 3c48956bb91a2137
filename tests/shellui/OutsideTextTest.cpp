// Text from the catalogue and the service in the window: a hostile catalogue
// and account, read by the real readers, stay inside their boxes and never
// draw over the top bar.

#include "ShellUi.h"

#include <QImage>
#include <QTest>

#include <set>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/ApiError.h"
#include "core/Catalogue.h"
#include "model/AccountInfo.h"
#include "model/AccountService.h"
#include "model/SignInState.h"

using nlohmann::json;
using ql::test::describe;
using ql::test::distance;

namespace {

// Reserves the full length first, so the long texts below are built without regrowing the string;
// n of 0 gives an empty one.
std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// "e" under 5,000 combining acute accents: a column if drawn as sent.
const std::string column = "e" + repeat("\xCC\x81", 5000);
// 49 bytes taken 40 times, 1,960 in all. Its spaces let it wrap, which the unbroken runs used
// elsewhere cannot do.
const std::string words = repeat("Tiles of echoes laid back in time with the song. ", 40);

const QSize sizes[] = {{1180, 760}, {1440, 900}};

}  // namespace

// Each test shows the window with plain data, swaps in oversized data through the model and then
// measures where the items ended up. One model serves all the windows of a test, so whatever a
// round changes is still there when the next begins, unless `prepare` or the body sets it again.
class OutsideText : public ql::test::ShellUi {
protected:
    // A copy taken while the fixture is constructed, before SetUp and before a test sets another
    // catalogue. It stays the plain state to return to.
    ql::Catalogue shipped = model->catalogue();

    // The shipped catalogue with the first slide and the featured products
    // made hostile, read by the catalogue's own reader.
    ql::Catalogue hostile() const {
        // Passing through text gives a document of its own to edit, so `shipped` keeps its values.
        json doc = json::parse(shipped.toJson().dump());
        json& slide = doc["home"]["slides"][0];
        slide["eyebrow"] = words;
        slide["title"] = column + words;
        slide["text"] = column + words;
        std::set<std::string> featured;
        for (const json& id : doc["home"]["featured"]) featured.insert(id.get<std::string>());
        // The first slide's product is changed too, even when it is not among the featured ones;
        // the set absorbs it when it is.
        featured.insert(slide["id"].get<std::string>());
        for (json& p : doc["products"]) {
            if (!featured.count(p["id"].get<std::string>())) continue;
            // 2,100 letters without a space after the accents: no word break for a line to use.
            p["name"] = column + repeat("Tessera", 300);
            p["tagline"] = column + words;
            p["category"] = column + words;
            p["description"] = column + words;
            // The braces make an array with one note in it, not a plain string.
            p["notes"] = {column + words};
        }
        return ql::Catalogue::decode(doc.dump());
    }
    // `at` throws on an empty list, so a catalogue with nothing featured fails the test instead of
    // reading past the end.
    std::string firstFeatured() const { return shipped.home.featured.at(0); }

    // Half a unit of slack on each side absorbs fractional layout: with the outer edge at 300, an
    // inner edge at 300.4 passes and one at 300.6 does not. An item of no width and no height
    // counts as not inside, so a collapsed text cannot pass.
    static bool inside(QQuickItem* inner, QQuickItem* outer) {
        return sceneRect(outer).adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(inner));
    }
    // A missing item fails here and returns from this helper alone; the caller runs on, so it must
    // assert for itself before it uses the pointer.
    static void expectInside(QQuickItem* inner, QQuickItem* outer, const char* what) {
        ASSERT_TRUE(inner && outer) << what;
        const QRectF i = sceneRect(inner), o = sceneRect(outer);
        EXPECT_TRUE(inside(inner, outer)) << what << ": " << i.x() << "," << i.y() << " " << i.width() << "x"
                                          << i.height() << " not inside " << o.x() << "," << o.y() << " " << o.width()
                                          << "x" << o.height();
    }
    // Pixels that differ between two grabs in the top bar, its rule and the
    // first rows of the page's top padding (where nothing of a page is drawn).
    static int topBarChanges(const QImage& a, const QImage& b) {
        // The bounds come from `a`, so both images must have the same size. In a grab 1,180 pixels
        // wide this compares 939 columns by 67 rows. Differences of up to 6 are let through, so
        // slight variations in drawing do not count.
        int changed = 0;
        for (int y = 0; y <= 66; ++y)
            for (int x = 241; x < a.width(); ++x)
                if (distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 6) ++changed;
        return changed;
    }
    // Grabs the window before and after `change`, keeps the second as a PNG and
    // checks that nothing of the change reached the top bar.
    template <class Change>
    static void expectTopBarKept(Shown& shown, Change change, const std::string& name) {
        // `grab` lets the event loop run for 150 ms before it reads the window, so `change` needs
        // no wait of its own. The page must already be at rest here, or its own movement would be
        // counted as a change.
        const QImage before = shown.grab();
        change();
        const QImage after = shown.grab();
        save(after, name);
        EXPECT_EQ(topBarChanges(before, after), 0) << name;
    }
    // The result of the write is ignored: a picture that cannot be saved does not fail the test. A
    // repeated name overwrites the earlier picture, hence the tag in the names.
    static void save(const QImage& image, const std::string& name) {
        image.save(QString::fromStdString((ql::test::shotsFolder() / ("outside-text-" + name + ".png")).string()));
    }
    // `body` over a fresh root view at both sizes in both palettes, after `prepare`;
    // `tag` names the window ("1180-dark").
    template <class Prepare, class Body>
    void inEveryWindow(Prepare prepare, Body body) {
        // Four rounds, each with its own view and window. A failed ASSERT inside `body` leaves
        // that lambda only, and the remaining rounds still run.
        for (const QSize size : sizes)
            for (const bool dark : {false, true}) {
                const std::string tag = std::to_string(size.width()) + (dark ? "-dark" : "-light");
                SCOPED_TRACE(tag);
                // Comes before the root view is built, so the view starts from the prepared model
                // and not from what the last round left in it.
                prepare();
                auto view = root(dark);
                auto* item = qobject_cast<QQuickItem*>(view.get());
                ASSERT_TRUE(item);
                auto shown = show(item, size);
                body(item, shown, tag, size);
                shown.window->close();
                // `view` owns the item, and `shown` is destroyed before it. The item leaves the
                // window's tree while both still exist.
                item->setParentItem(nullptr);
            }
    }
    static void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        // The item's centre in window coordinates: an item of 40 by 20 is hit 20 across and 10
        // down from its corner.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, at);
        settle(150);
    }
    // `findAll` climbs to the window's root, so this looks through the whole window and not just
    // below `under`. Unlike `find`, it passes over hidden items that share the name; null when
    // none is visible.
    QQuickItem* visibleNamed(QObject* under, const char* name) {
        for (QQuickItem* i : findAll(under, name))
            if (i->isVisible()) return i;
        return nullptr;
    }
};

TEST_F(OutsideText, HomeSlideAndCardsStayInTheirBoxes) {
    const ql::Catalogue bad = hostile();
    inEveryWindow(
        [&] {
            // The round before ended with the hostile catalogue, and the checks on the shipped
            // slides need the plain one.
            model->setCatalogue(shipped);
        },
        [&](QQuickItem* item, Shown& shown, const std::string& tag, QSize) {
            // The shipped slides' texts show whole.
            for (size_t i = 0; i < shipped.home.slides.size(); ++i) {
                model->setSlide(int(i));
                settle(400);
                QQuickItem* text = visibleNamed(item, "home.slideText");
                ASSERT_TRUE(text);
                EXPECT_FALSE(text->property("truncated").toBool()) << shipped.home.slides[i].id;
            }
            // Slide 0 is the one `hostile` changes, so it must be showing before the swap. The
            // wait keeps the change of slide out of the first grab.
            model->setSlide(0);
            settle(400);
            expectTopBarKept(shown, [&] { model->setCatalogue(bad); }, "home-" + tag);

            QQuickItem* banner = find(item, "home.banner");
            QQuickItem* text = visibleNamed(item, "home.slideText");
            ASSERT_TRUE(text);
            // More than one line and a cut end show that the long text really arrived; an empty
            // text would pass the box check below.
            EXPECT_GT(text->property("lineCount").toInt(), 1);
            EXPECT_TRUE(text->property("truncated").toBool());
            expectInside(text, banner, "slide text");
            expectInside(visibleNamed(item, "home.hero"), banner, "main button");
            // Its lines end above the page dots.
            EXPECT_LT(sceneRect(text).bottom(), sceneRect(find(item, "home.dots")).top());

            // Featured products without a visible card are skipped, so the count makes sure that
            // the loop checked something.
            int cards = 0;
            for (const std::string& id : bad.home.featured) {
                QQuickItem* card = find(item, QString::fromStdString("card." + id));
                if (!card || !card->isVisible()) continue;
                ++cards;
                // When the card lacks a part, `find` falls back to the whole window, and the part
                // of another card would be measured against this one.
                for (const char* part : {"productCard.name", "productCard.tagline", "productCard.footText"}) expectInside(find(card, part), card, part);
                EXPECT_TRUE(find(card, "productCard.name")->property("truncated").toBool());
            }
            EXPECT_GT(cards, 0);
        });
}

TEST_F(OutsideText, ProductPageHeaderStaysInItsColumn) {
    const ql::Catalogue bad = hostile();
    installed(firstFeatured(), "0.1.0");
    inEveryWindow(
        [&] {
            model->setCatalogue(bad);
            // The last round ended on the product page, and the card to click is on the home page.
            model->go(ql::Route::home());
        },
        [&](QQuickItem* item, Shown& shown, const std::string& tag, QSize) {
            // A click on the card's art opens its page.
            QQuickItem* card = find(item, QString::fromStdString("card." + firstFeatured()));
            ASSERT_TRUE(card);
            // Halfway across and 20 units below the card's top edge; `click` would hit the centre
            // instead.
            const QPoint art = card->mapToScene(QPointF(card->width() / 2, 20)).toPoint();
            QTest::mouseClick(shown.window.get(), Qt::LeftButton, Qt::NoModifier, art);
            settle(150);
            ASSERT_EQ(model->route(), ql::Route::product(firstFeatured()));
            // The page was opened from a hostile card, so the plain catalogue goes back in first
            // to give the comparison a clean "before" picture.
            model->setCatalogue(shipped);
            expectTopBarKept(shown, [&] { model->setCatalogue(bad); }, "product-" + tag);

            QQuickItem* name = find(item, "product.name");
            ASSERT_TRUE(name);
            QQuickItem* header = name->parentItem();
            for (const char* part : {"eyebrow.text", "product.name", "product.statusText"}) {
                // The eyebrow's text is looked up under the product's own eyebrow, as its name
                // does not say which eyebrow it belongs to. If that eyebrow is missing, `find`
                // takes the null and returns null, which the next line reports.
                QQuickItem* p = find(part == std::string("eyebrow.text") ? find(item, "product.eyebrow") : item, part);
                ASSERT_TRUE(p) << part;
                EXPECT_LE(sceneRect(p).right(), sceneRect(header).right() + 0.5) << part;
                EXPECT_GE(sceneRect(p).left(), sceneRect(header).left() - 0.5) << part;
            }
            // The tagline wraps inside the column's width.
            QQuickItem* tagline = find(item, "product.tagline");
            EXPECT_GT(tagline->property("lineCount").toInt(), 2);
            EXPECT_LE(sceneRect(tagline).right(), sceneRect(header).right() + 0.5);
        });
}

TEST_F(OutsideText, AccountPageCutsAndHoldsTheNameAndAddress) {
    const std::string name = std::string(90'000, 'n');
    // Three columns of 10,001 bytes, 90,000 letters and the 12 of the ending: 120,015 bytes with
    // no space in them.
    const std::string email = repeat(column, 3) + std::string(90'000, 'm') + "@example.com";
    // The account as the service sends it, through its readers.
    const json account = {{"id", "a1"}, {"name", name}, {"email", email}, {"verified", false}};
    const ql::Session hostile = ql::ApiClient::session({{"access_token", "a"}, {"refresh_token", "r"}, {"account", account}});
    // A copy with two fields replaced, so the sessions before and after the swap differ in name
    // and address alone.
    ql::Session plain = hostile;
    plain.name = "n";
    plain.email = "m@example.com";
    inEveryWindow(
        [&] {
            model->setSession(plain);
            model->go(ql::Route::home());
        },
        [&](QQuickItem* item, Shown& shown, const std::string& tag, QSize size) {
            click(find(item, "sidebar.row.account"));
            ASSERT_EQ(model->route(), ql::Route::account());
            expectTopBarKept(
                shown,
                [&] {
                    model->setSession(hostile);
                    model->setMe(ql::AccountInfo::parse({{"account", account}}));
                },
                "account-" + tag);

            QQuickItem* card = find(item, "account.profile");
            for (const char* part : {"account.name", "account.email", "account.avatar"}) expectInside(find(item, part), card, part);
            // `size` counts UTF-16 units, which equal characters here because the name is plain
            // ASCII.
            EXPECT_LE(find(item, "account.name")->property("text").toString().size(), int(ql::Session::shownCharacters));
            QQuickItem* notice = find(item, "account.confirmNotice");
            ASSERT_TRUE(notice && notice->isVisible());
            expectInside(find(notice, "notice.text"), notice, "confirm notice");
            // The sidebar's card keeps the name to its own width.
            expectInside(find(item, "sidebar.accountName"), find(item, "root.sidebar"), "sidebar name");
        });
}

TEST_F(OutsideText, SignInSheetHoldsTheLongestCodeAndRefusesALongerOne) {
    // The widest code the reader accepts, and a page that is no address.
    const ql::DeviceCode code = ql::AccountService::readDeviceCode(
        {{"device_code", "d"}, {"user_code", "WWWW-WWWW-WWWW"}, {"verification_uri", std::string(60'000, 'p')}},
        std::chrono::system_clock::now());
    inEveryWindow(
        [] {},
        [&](QQuickItem* item, Shown& shown, const std::string& tag, QSize size) {
            // `prepare` does nothing in this test. The round before left the sign-in failed and
            // the sheet switched on, so the waiting state has to be set again here.
            model->setSignIn(ql::SignInState::waiting(code.user, code.page, code.pageWithCode, code.expires));
            model->setShowSignIn(true);
            // The wait inside `grab` also gives the sheet time to appear before its items are
            // looked up.
            const QImage image = shown.grab();
            save(image, "sign-in-" + tag);
            QQuickItem* box = find(item, "signIn.codeBox");
            QQuickItem* shownCode = find(item, "signIn.code");
            expectInside(shownCode, box, "code");
            // The text property stays whole even when the drawing is clipped, so the width is
            // compared as well.
            EXPECT_EQ(shownCode->property("text").toString().toStdString(), code.user);
            // The whole code shows: nothing of it is clipped away.
            EXPECT_LE(shownCode->property("implicitWidth").toReal(), shownCode->width() + 0.5);
            expectInside(find(item, "signIn.lead"), box->parentItem(), "lead");
            EXPECT_LE(sceneRect(find(item, "signIn.cancel")).bottom(), size.height());

            // A longer code never reaches the sheet: the sign-in fails in words.
            try {
                // Reading must throw. If it returns, the failure is recorded and the sheet stays
                // in its waiting state; an exception of another type escapes and fails the test.
                ql::AccountService::readDeviceCode({{"device_code", "d"}, {"user_code", std::string(60'000, 'W')}},
                                                   std::chrono::system_clock::now());
                ADD_FAILURE() << "a 60,000-character code was read";
            } catch (const ql::ApiError& e) {
                model->setSignIn(ql::SignInState::failed(e.message));
            }
            settle(100);
            // `find` returns hidden items too, so being visible is checked separately.
            QQuickItem* failure = find(item, "signIn.failure");
            ASSERT_TRUE(failure && failure->isVisible());
            // The message equals the fixed one for an odd answer, so the 60,000 letters sent are
            // not repeated in the window.
            EXPECT_EQ(find(failure, "notice.text")->property("text").toString().toStdString(),
                      ql::ApiError::odd(200).message);
            save(shown.grab(), "sign-in-failed-" + tag);
        });
}
