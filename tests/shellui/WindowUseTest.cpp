#include "ShellUi.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <fstream>

#include "design/Shots.h"
#include "pages/logic/SettingsView.h"
#include "shell/app/QtPlatform.h"

using ql::Route;
using ql::test::describe;
using ql::test::distance;
namespace fs = std::filesystem;

// The window as a person uses it: RootView in a window of its own, driven by
// key presses and clicks at the controls' centres, at the smallest window
// and a common one, in both palettes.
class WindowUse : public ql::test::ShellUi {
protected:
    struct Config {
        QSize size;
        bool dark;
        std::string name() const {
            return std::to_string(size.width()) + "x" + std::to_string(size.height()) + (dark ? "-dark" : "-light");
        }
    };
    static std::vector<Config> configs() {
        return {{{1180, 760}, false}, {{1180, 760}, true}, {{1440, 900}, false}, {{1440, 900}, true}};
    }

    std::unique_ptr<QObject> view;
    QQuickItem* rootItem = nullptr;
    Shown shown;
    QQuickWindow* window = nullptr;

    void open(const Config& c) {
        close();
        view = root(c.dark);
        rootItem = qobject_cast<QQuickItem*>(view.get());
        ASSERT_TRUE(rootItem);
        shown = show(rootItem, c.size);
        window = shown.window.get();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
    }
    void close() {
        if (window) window->close();
        if (rootItem) rootItem->setParentItem(nullptr);
        shown.window.reset();
        view.reset();
        window = nullptr;
        rootItem = nullptr;
    }
    void TearDown() override { close(); }

    ql::Chrome* chrome() { return chromeOf(rootItem); }
    QQuickItem* item(const char* name) {
        QQuickItem* found = nullptr;
        for (QQuickItem* i : findAll(rootItem, name))
            if (i->isVisible()) found = found ? found : i;
        return found;
    }
    QPoint centre(QQuickItem* i) { return sceneRect(i).center().toPoint(); }
    void click(QQuickItem* i) {
        ASSERT_TRUE(i);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(i));
        settle();
    }
    void clickAt(QPointF at) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window, k, mods);
        settle();
    }
    // Typed key by key, as a person types.
    void type(const char* chars) {
        for (const char* c = chars; *c; ++c) QTest::keyClick(window, *c);
        settle();
    }
    QString text(QQuickItem* i) { return i ? i->property("text").toString() : QString("<none>"); }
    QImage grab(const std::string& name) {
        QImage image = shown.grab();
        image.save(QString::fromStdString((ql::test::shotsFolder() / ("use-" + name + ".png")).string()));
        return image;
    }
    QColor color(const char* name) { return token(rootItem, name); }
    QRectF windowRect() const { return QRectF(0, 0, window->width(), window->height()); }
    // The focus rings shown now, by the item they ring.
    QList<QQuickItem*> ringed() {
        QList<QQuickItem*> out;
        for (QQuickItem* ring : findAll(rootItem, "focusRing"))
            if (ring->isVisible()) out.push_back(ring->parentItem());
        return out;
    }
    // Each Tab moves the focus to the next control of `order`, the only one ringed.
    void expectTabOrder(const QList<QQuickItem*>& order) {
        for (int i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(i);
            key(Qt::Key_Tab);
            EXPECT_TRUE(order[i]->hasActiveFocus()) << window->activeFocusItem()->objectName().toStdString();
            const auto shownRings = ringed();
            ASSERT_EQ(shownRings.size(), 1);
            EXPECT_TRUE(rings(shownRings[0], order[i]));
        }
    }
    // The control that holds a ring, whichever item inside it the ring sits on.
    static bool rings(QQuickItem* ringParent, QQuickItem* control) {
        for (QQuickItem* i = ringParent; i; i = i->parentItem())
            if (i == control) return true;
        return false;
    }
};

TEST_F(WindowUse, SearchTakesTypedPastedAndDeletedTextAndClears) {
    for (const Config& c : configs()) {
        SCOPED_TRACE(c.name());
        open(c);
        click(item("sidebar.row.library"));
        ASSERT_EQ(model->route(), Route::library());
        QQuickItem* field = item("topBar.searchField");
        ASSERT_TRUE(field);
        click(field);
        EXPECT_TRUE(field->hasActiveFocus());

        // The first character opens Search; what is typed stays in the field.
        type("s");
        EXPECT_EQ(model->route(), Route::search());
        EXPECT_TRUE(field->hasActiveFocus());
        type("qu");
        EXPECT_EQ(text(field).toStdString(), "squ");
        EXPECT_EQ(model->query(), "squ");
        ASSERT_FALSE(model->back().empty());
        EXPECT_EQ(model->back().back(), Route::library());
        QQuickItem* grid = item("search.grid");
        ASSERT_TRUE(grid);
        EXPECT_TRUE(item("card.squeeze"));
        EXPECT_TRUE(item("topBar.clear"));
        grab("search-" + c.name());

        // Deleting every character keeps Search, with no clear button.
        for (int i = 0; i < 3; ++i) key(Qt::Key_Backspace);
        EXPECT_EQ(text(field).toStdString(), "");
        EXPECT_EQ(model->query(), "");
        EXPECT_EQ(model->route(), Route::search());
        EXPECT_FALSE(item("topBar.clear"));

        // Pasting is typing too.
        QGuiApplication::clipboard()->setText("Tessera");
        key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(text(field).toStdString(), "Tessera");
        EXPECT_EQ(model->query(), "Tessera");
        EXPECT_TRUE(item("card.tessera"));

        // The clear button empties the field and goes back to the Library.
        click(item("topBar.clear"));
        EXPECT_EQ(text(field).toStdString(), "");
        EXPECT_EQ(model->query(), "");
        EXPECT_EQ(model->route(), Route::library());

        // A single space opens Search; a sidebar row empties the field.
        click(field);
        key(Qt::Key_Space);
        EXPECT_EQ(model->route(), Route::search());
        EXPECT_EQ(text(field).toStdString(), " ");
        EXPECT_TRUE(item("topBar.clear"));
        click(item("sidebar.row.home"));
        EXPECT_EQ(model->route(), Route::home());
        EXPECT_EQ(text(field).toStdString(), "");
    }
}

namespace {

// What the sheet's panel must show at a point: its surface.
void expectSurface(const QImage& image, QPointF at, QColor surface) {
    EXPECT_LE(distance(image.pixelColor(at.toPoint()), surface), 6) << describe(image.pixelColor(at.toPoint()));
}

}  // namespace

TEST_F(WindowUse, SignInSheetFromItsButtonHasItsSizeOrderAndFocusRing) {
    for (const Config& c : configs()) {
        SCOPED_TRACE(c.name());
        model->cancelSignIn();
        model->setCreatingAccount(false);
        open(c);
        click(item("topBar.account"));
        ASSERT_EQ(model->route(), Route::account());
        const QImage page = grab("account-" + c.name());
        const size_t opens = platform->count("open ");
        click(item("account.signIn"));
        ASSERT_TRUE(model->showSignIn());
        // Without a server the request fails at once; the sheet stays open.
        ASSERT_TRUE(waitFor([&] { return model->signIn().kind() == ql::SignInState::Kind::failed; }, 5000));
        settle();
        EXPECT_TRUE(item("signIn.failure"));
        EXPECT_TRUE(item("signIn.tryAgain"));
        // Then, as if the service had answered, with a code.
        model->setSignIn(ql::SignInState::waiting("QLCN-7KTF", "https://www.quellon.example/activate",
                                                  "https://www.quellon.example/activate?code=QLCN-7KTF", wallNow()));
        settle();
        QQuickItem* sheet = item("signIn.sheet");
        ASSERT_TRUE(sheet);
        const QRectF s = sceneRect(sheet);
        EXPECT_EQ(s.width(), 460);
        EXPECT_GT(s.height(), 300);
        // Centred over the window, inside it.
        EXPECT_NEAR(s.center().x(), c.size.width() / 2.0, 1);
        EXPECT_NEAR(s.center().y(), c.size.height() / 2.0, 1);
        EXPECT_TRUE(windowRect().contains(s));

        // "Create free account" turns the panel into its creating-account form.
        click(item("signIn.createAccount"));
        EXPECT_TRUE(model->creatingAccount());
        EXPECT_EQ(platform->count("open "), opens + 1);
        QQuickItem* notice = item("signIn.creating");
        ASSERT_TRUE(notice);
        const QImage image = grab("signin-" + c.name());
        const QRectF n = sceneRect(notice), sh = sceneRect(sheet);
        // 26 of padding on every side, 18 between the children, the notice
        // across the sheet and wrapped inside it.
        EXPECT_NEAR(n.left() - sh.left(), 26, 0.5);
        EXPECT_NEAR(sh.right() - n.right(), 26, 0.5);
        QQuickItem* noticeText = nullptr;
        QList<QQuickItem*> texts;
        collect(notice, "notice.text", texts);
        noticeText = texts.value(0);
        ASSERT_TRUE(noticeText);
        EXPECT_GE(noticeText->property("lineCount").toInt(), 2);
        EXPECT_LE(sceneRect(noticeText).right(), n.right() - 12 + 0.5);
        EXPECT_NEAR(n.height(), noticeText->height() + 24, 0.5);
        QQuickItem* lead = item("signIn.lead");
        QQuickItem* box = item("signIn.codeBox");
        QQuickItem* cancel = item("signIn.cancel");
        ASSERT_TRUE(lead && box && cancel);
        EXPECT_NEAR(sceneRect(lead).top() - n.bottom(), 18, 0.5);
        EXPECT_NEAR(sceneRect(box).width(), 460 - 52, 0.5);
        EXPECT_NEAR(sh.right() - sceneRect(cancel).right(), 26, 0.5);
        EXPECT_NEAR(sh.bottom() - sceneRect(cancel).bottom(), 26, 0.5);
        EXPECT_FALSE(item("signIn.createAccount"));
        // The panel lies on `surface`, the page around it is dimmed.
        const QColor surface = color("surface");
        expectSurface(image, sh.topLeft() + QPointF(8, sh.height() - 8), surface);
        expectSurface(image, QPointF(sh.right() - 8, n.top() - 9), surface);
        const QPoint aside(int(sh.left()) - 40, int(sh.center().y()));
        const QColor under = page.pixelColor(aside), dimmed = image.pixelColor(aside);
        EXPECT_LE(distance(dimmed, ql::test::over(QColor(0, 0, 0, 77), under)), 6) << describe(dimmed) << " over " << describe(under);
        EXPECT_LE(distance(image.pixelColor(sceneRect(box).topLeft().toPoint() + QPoint(6, int(sceneRect(box).height() / 2))),
                           color("sunken")),
                  6);

        // Return where no button has the focus (the code, clicked to select it) presses nothing.
        QQuickItem* code = item("signIn.code");
        ASSERT_TRUE(code);
        click(code);
        const size_t beforeReturn = platform->count("open ");
        key(Qt::Key_Return);
        EXPECT_EQ(platform->count("open "), beforeReturn);
        EXPECT_TRUE(model->showSignIn());

        // A click gives focus but no ring; Tab walks on through the buttons in
        // their visual order, each ringed in turn, and comes round again.
        QQuickItem* openButton = item("signIn.open");
        QQuickItem* copy = item("signIn.copy");
        ASSERT_TRUE(openButton && copy);
        click(copy);
        EXPECT_EQ(platform->clipboard, "QLCN-7KTF");
        EXPECT_TRUE(copy->hasActiveFocus());
        EXPECT_TRUE(ringed().isEmpty());
        const QList<QQuickItem*> order{cancel, openButton, copy, cancel};
        expectTabOrder(order);
        key(Qt::Key_Backtab);
        EXPECT_TRUE(copy->hasActiveFocus());
        key(Qt::Key_Tab);
        EXPECT_TRUE(cancel->hasActiveFocus());
        // The ring is brass, just outside the focused button.
        const QImage ringed = grab("signin-focus-" + c.name());
        const QRectF f = sceneRect(cancel);
        const QColor ring = ringed.pixelColor(QPoint(int(f.center().x()), int(f.top()) - 3));
        EXPECT_LE(distance(ring, color("brass")), 40) << describe(ring);
        const QColor gap = ringed.pixelColor(QPoint(int(f.center().x()), int(f.top()) - 6));
        EXPECT_LE(distance(gap, surface), 6) << describe(gap);

        // Return presses the focused button only: "Cancel" ends the sign-in.
        const size_t opened = platform->count("open ");
        key(Qt::Key_Return);
        EXPECT_FALSE(model->showSignIn());
        EXPECT_EQ(platform->count("open "), opened);
        EXPECT_FALSE(item("signIn.sheet"));
    }
}

TEST_F(WindowUse, RemovalSheetFromUninstallTogglesPresetsAndNeverConfirmsByAccident) {
    ql::test::TempDir home;
    model->installRoot = home.path();
    model->systemRoot = home.path() / "system";
    const ql::Product& p = *model->product("squeeze");
    const fs::path bundle = home.path() / "Library/Audio/Plug-Ins/VST3" / (p.bundleName + ".vst3");
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleIdentifier</key><string>"
        << p.bundleId
        << "</string>\n<key>CFBundleShortVersionString</key><string>1.0.0</string>\n</dict>\n</plist>\n";
    const fs::path presets = home.path() / "Library/Audio/Presets/Quellon" / p.bundleName;
    fs::create_directories(presets);
    std::ofstream(presets / "Warm.preset") << "a";
    std::ofstream(presets / "Bright.preset") << "b";
    model->rescan();
    settle();
    ASSERT_TRUE(model->isInstalled(p));

    for (const Config& c : configs()) {
        SCOPED_TRACE(c.name());
        open(c);
        chrome()->go("product:squeeze");
        settle();
        click(item("product.uninstall"));
        ASSERT_TRUE(model->removal());
        QQuickItem* sheet = item("removal.sheet");
        ASSERT_TRUE(sheet);
        settle();
        const QRectF sh = sceneRect(sheet);
        EXPECT_EQ(sh.width(), 520);
        EXPECT_NEAR(sh.center().x(), c.size.width() / 2.0, 1);
        EXPECT_NEAR(sh.center().y(), c.size.height() / 2.0, 1);
        EXPECT_TRUE(windowRect().contains(sh));

        // 24 of padding, 16 between the sections, the list across the sheet.
        QQuickItem* title = item("removal.title");
        QQuickItem* list = item("removal.items");
        QQuickItem* box = item("removal.presets");
        QQuickItem* cancel = item("removal.cancel");
        QQuickItem* confirm = item("removal.confirm");
        ASSERT_TRUE(title && list && box && cancel && confirm);
        EXPECT_EQ(text(title).toStdString(), "Uninstall " + p.bundleName + "?");
        EXPECT_EQ(text(confirm).toStdString(), "Move to Trash");
        EXPECT_EQ(text(box).toStdString(), "Also move my presets to the Trash (2 files)");
        const QRectF l = sceneRect(list), b = sceneRect(box);
        EXPECT_NEAR(l.left() - sh.left(), 24, 0.5);
        EXPECT_NEAR(sh.right() - l.right(), 24, 0.5);
        EXPECT_GT(l.height(), 40);
        EXPECT_NEAR(b.top() - l.bottom(), 16, 0.5);
        // The box stands on the label's first line.
        QQuickItem* tick = box->property("indicator").value<QQuickItem*>();
        ASSERT_TRUE(tick);
        EXPECT_NEAR(sceneRect(tick).center().y() - b.top(), 9, 2);
        EXPECT_NEAR(sceneRect(confirm).top() - b.bottom(), 16, 0.5);
        EXPECT_NEAR(sh.right() - sceneRect(confirm).right(), 24, 0.5);
        EXPECT_NEAR(sh.bottom() - sceneRect(confirm).bottom(), 24, 0.5);
        EXPECT_LT(sceneRect(cancel).right(), sceneRect(confirm).left());
        const QImage image = grab("removal-" + c.name());
        expectSurface(image, sh.topLeft() + QPointF(8, sh.height() - 8), color("surface"));
        EXPECT_LE(distance(image.pixelColor((l.topLeft() + QPointF(l.width() - 6, l.height() / 2)).toPoint()), color("sunken")), 6);

        // A click on the box or on its label toggles the choice.
        auto presetsOn = [&] { return sheet->property("presets").toBool(); };
        EXPECT_FALSE(presetsOn());
        clickAt(b.topLeft() + QPointF(8, b.height() / 2));
        EXPECT_TRUE(presetsOn());
        clickAt(b.topLeft() + QPointF(80, b.height() - 6));
        EXPECT_FALSE(presetsOn());
        clickAt(b.topLeft() + QPointF(200, 8));
        EXPECT_TRUE(presetsOn());
        clickAt(b.topLeft() + QPointF(8, b.height() / 2));
        EXPECT_FALSE(presetsOn());
        EXPECT_TRUE(ringed().isEmpty());

        // Tab goes presets box, Cancel, confirm, round again; the ring follows.
        const QList<QQuickItem*> order{cancel, confirm, box, cancel};
        expectTabOrder(order);
        key(Qt::Key_Backtab);
        EXPECT_TRUE(box->hasActiveFocus());
        // Space on the box toggles it and nothing else; Return does nothing there.
        key(Qt::Key_Space);
        EXPECT_TRUE(presetsOn());
        EXPECT_TRUE(box->hasActiveFocus());
        key(Qt::Key_Return);
        EXPECT_TRUE(model->removal());
        EXPECT_TRUE(model->jobs().empty());
        grab("removal-focus-" + c.name());
        key(Qt::Key_Escape);
        EXPECT_FALSE(model->removal());
        EXPECT_TRUE(model->jobs().empty());

        // Opened afresh: Tab, Tab, Tab, Space lands on the presets box.
        click(item("product.uninstall"));
        ASSERT_TRUE(model->removal());
        sheet = item("removal.sheet");
        ASSERT_TRUE(sheet);
        settle();
        EXPECT_FALSE(presetsOn());
        for (int i = 0; i < 3; ++i) key(Qt::Key_Tab);
        key(Qt::Key_Space);
        EXPECT_TRUE(model->removal());
        EXPECT_TRUE(model->jobs().empty());
        EXPECT_TRUE(presetsOn());
        // Cancel by the mouse.
        click(item("removal.cancel"));
        EXPECT_FALSE(model->removal());
        EXPECT_TRUE(model->jobs().empty());
    }

    // With no presets there is no box: Tab, Tab, Tab, Space lands on Cancel.
    fs::remove_all(presets);
    click(item("product.uninstall"));
    ASSERT_TRUE(model->removal());
    settle();
    EXPECT_FALSE(item("removal.presets"));
    ASSERT_TRUE(item("removal.noPresets"));
    EXPECT_EQ(text(item("removal.noPresets")).toStdString(), "You have no saved presets for it.");
    for (int i = 0; i < 3; ++i) key(Qt::Key_Tab);
    EXPECT_TRUE(item("removal.cancel")->hasActiveFocus());
    key(Qt::Key_Space);
    EXPECT_FALSE(model->removal());
    EXPECT_TRUE(model->jobs().empty());
}

namespace {

// The rectangle a pop-up covers in the window: its background's.
QRectF popupRect(QObject* popup) {
    auto* bg = popup ? popup->property("background").value<QQuickItem*>() : nullptr;
    return bg ? bg->mapRectToScene(QRectF(0, 0, bg->width(), bg->height())) : QRectF();
}

// A control's tooltip, made while the pointer rests on it.
QObject* toolTipOf(QQuickItem* control) {
    for (QObject* child : control->findChildren<QObject*>())
        if (child->inherits("QQuickToolTip")) return child;
    return nullptr;
}

}  // namespace

TEST_F(WindowUse, PopupsStayInsideTheWindow) {
    installed("squeeze", "0.1.0");
    for (const Config& c : configs()) {
        SCOPED_TRACE(c.name());
        open(c);
        // The Library's Sort picker sits at the right edge of the page.
        click(item("sidebar.row.library"));
        QQuickItem* sort = item("library.sort");
        ASSERT_TRUE(sort);
        click(sort);
        QObject* list = sort->property("popup").value<QObject*>();
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->property("visible").toBool());
        const QRectF menu = popupRect(list);
        EXPECT_TRUE(windowRect().contains(menu)) << menu.right() << " of " << c.size.width();
        EXPECT_GE(menu.width(), sceneRect(sort).width());
        grab("sort-" + c.name());
        key(Qt::Key_Escape);
        EXPECT_FALSE(list->property("visible").toBool());

        // The product page's More menu.
        chrome()->go("product:squeeze");
        settle();
        QQuickItem* more = item("product.more");
        ASSERT_TRUE(more);
        click(more);
        QObject* moreMenu = nullptr;
        for (QObject* child : more->children())
            if (child->objectName() == "product.moreMenu") moreMenu = child;
        ASSERT_TRUE(moreMenu);
        ASSERT_TRUE(moreMenu->property("visible").toBool());
        EXPECT_TRUE(windowRect().contains(popupRect(moreMenu))) << popupRect(moreMenu).right();
        grab("more-" + c.name());
        key(Qt::Key_Escape);

        // Tooltips, down to the one of the rightmost control, under the pointer.
        for (const char* name : {"topBar.account", "topBar.settings", "topBar.downloads", "topBar.back"}) {
            SCOPED_TRACE(name);
            QQuickItem* control = item(name);
            ASSERT_TRUE(control);
            QTest::mouseMove(window, centre(control));
            settle(120);
            if (QString(name) == "topBar.back") {
                // The back button is off right after launch: no tooltip to place.
                EXPECT_FALSE(toolTipOf(control));
                QTest::mouseMove(window, QPoint(700, 400));
                settle();
                continue;
            }
            // It shows after its delay.
            QObject* tip = nullptr;
            for (int i = 0; i < 100 && !(tip && tip->property("visible").toBool()); ++i) {
                QTest::qWait(20);
                tip = toolTipOf(control);
            }
            ASSERT_TRUE(tip && tip->property("visible").toBool());
            EXPECT_TRUE(windowRect().contains(popupRect(tip))) << popupRect(tip).right() << " of " << c.size.width();
            QTest::mouseMove(window, QPoint(700, 400));
            settle();
        }

        // The downloads popover.
        click(item("topBar.downloads"));
        ASSERT_TRUE(model->showDownloads());
        auto* popover = item("root.topBar")->property("downloadsPopup").value<QObject*>();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(windowRect().contains(popupRect(popover)));
        key(Qt::Key_Escape);
        EXPECT_FALSE(model->showDownloads());
    }
}

TEST_F(WindowUse, ChangeFolderAsksTheDesktopAtTheCurrentFolder) {
    ql::test::TempDir chosen;
    auto lastFolderCall = [&] {
        std::string last;
        for (const auto& call : platform->calls)
            if (call.starts_with("folder ")) last = call;
        return last;
    };
    const std::string before = model->settings().downloadFolder;
    open({{1180, 760}, false});
    click(item("topBar.settings"));
    ASSERT_EQ(model->route(), Route::settings());
    QQuickItem* change = item("settings.changeFolder");
    ASSERT_TRUE(change);

    // Cancelled: nothing changes.
    platform->folderAnswer.reset();
    click(change);
    ASSERT_EQ(platform->count("folder "), 1u);
    EXPECT_EQ(lastFolderCall(), "folder " + before);
    EXPECT_EQ(model->settings().downloadFolder, before);

    // Confirmed: the folder is stored and shown.
    platform->folderAnswer = chosen.path();
    click(change);
    EXPECT_EQ(lastFolderCall(), "folder " + before);
    EXPECT_EQ(model->settings().downloadFolder, chosen.path().string());
    settle();
    EXPECT_EQ(text(item("settings.downloadFolder")).toStdString(), chosen.path().string());

    // The next chooser opens where the last one left off; one that cannot be
    // shown says so and changes nothing.
    platform->folderChooser = false;
    click(change);
    EXPECT_EQ(lastFolderCall(), "folder " + chosen.path().string());
    EXPECT_EQ(model->settings().downloadFolder, chosen.path().string());
    EXPECT_EQ(model->toast().value_or(""), ql::SettingsView::noFolderChooser);
    settle();
    EXPECT_EQ(text(item("toast.text")).toStdString(), ql::SettingsView::noFolderChooser);
    grab("settings-no-chooser");
}

// Without a widget application there is no dialog to show, and the desktop
// layer says so instead of failing.
TEST(QtPlatformFolder, NoChooserWithoutWidgets) {
    ql::QtPlatform desktop;
    bool called = false;
    EXPECT_FALSE(desktop.chooseFolder("/tmp", [&](std::optional<fs::path>) { called = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// Tab through whole pages: every stop is ringed (the search field shows its
// own brass border instead), only one ring at a time, and a click rings nothing.
TEST_F(WindowUse, EveryTabStopShowsOneRing) {
    installed("squeeze", "0.1.0");
    for (const Config& c : {configs()[0], configs()[3]}) {
        SCOPED_TRACE(c.name());
        open(c);
        for (const char* page : {"settings", "library", "product:squeeze", "home", "updates", "presets"}) {
            SCOPED_TRACE(page);
            chrome()->go(page);
            settle();
            QSet<QQuickItem*> seen;
            int stops = 0;
            for (int i = 0; i < 60; ++i) {
                key(Qt::Key_Tab);
                QQuickItem* focused = window->activeFocusItem();
                ASSERT_TRUE(focused);
                if (seen.contains(focused)) break;
                seen.insert(focused);
                const auto shownRings = ringed();
                if (focused->objectName() == "topBar.searchField") {
                    EXPECT_TRUE(shownRings.isEmpty());
                    continue;
                }
                ++stops;
                ASSERT_EQ(shownRings.size(), 1) << focused->objectName().toStdString() << " "
                                                << focused->metaObject()->className();
                EXPECT_TRUE(rings(shownRings[0], focused)) << focused->objectName().toStdString();
                // The ringed control is in view: the page scrolls to it.
                const QRectF at = sceneRect(focused);
                EXPECT_TRUE(windowRect().contains(at.center())) << focused->objectName().toStdString();
                if (std::string(page) == "settings" && stops == 12) grab("tab-settings-" + c.name());
            }
            EXPECT_GT(stops, 5);
        }
        // A click moves the focus without a ring.
        QQuickItem* row = item(window->activeFocusItem()->objectName() == "sidebar.row.library" ? "sidebar.row.updates"
                                                                                                : "sidebar.row.library");
        click(row);
        EXPECT_TRUE(row->hasActiveFocus());
        for (QQuickItem* r : ringed()) ADD_FAILURE() << "ringed: " << r->objectName().toStdString() << " in "
                                                    << (r->parentItem() ? r->parentItem()->objectName().toStdString() : "");
    }
}
