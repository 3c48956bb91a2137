/*
 * Gathers all the home page shows from the catalogue, the installed products and the model's
 * clock, and handles its few actions. The hero button's label and its effect both come from one
 * decision, so they agree as long as the model has not changed between drawing and pressing.
 * Catalogue entries that name an unknown product are left out rather than shown half empty. The
 * page state is a set of copied texts and ids, so it holds no pointers into the model.
 */
#include "pages/logic/HomePageState.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/AppInfo.h"
#include "pages/logic/PageText.h"

namespace ql {

namespace {

std::string twoDigits(long long n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", n);
    return buf;
}

// The index never wraps and never goes below zero; a remainder keeps it in range all the same.
int position(long long index, long long count) {
    // In C++ the remainder takes the sign of the index: -1 % 5 is -1, which becomes 4. The count
    // must not be zero.
    const long long r = index % count;
    return static_cast<int>(r < 0 ? r + count : r);
}

}  // namespace

HomePageState::Hero HomePageState::heroFor(const AppModel& m, const Product& p, std::string* label) {
    Hero hero;
    std::string text;
    // The order matters: a product with an update takes the first branch even if it is also
    // installed or downloadable. One that can be neither updated, opened nor downloaded still gets
    // a button, leading to its page.
    if (m.hasUpdate(p)) {
        hero = Hero::update;
        text = "Update to " + p.latest;
    } else if (m.isInstalled(p)) {
        hero = Hero::open;
        text = "See " + p.name;
    } else if (m.canDownload(p)) {
        hero = Hero::get;
        text = "Get " + p.name;
    } else {
        hero = Hero::open;
        text = "See " + p.name;
    }
    // Callers that only need the action, such as pressHero, pass no label.
    if (label) *label = text;
    return hero;
}

void HomePageState::pressHero(AppModel& m, const Product& p) {
    // The choice is made afresh at the press, so a product installed since the page was drawn is
    // opened, not fetched again.
    switch (heroFor(m, p)) {
    case Hero::update: m.update(p); break;
    case Hero::get: m.get(p); break;
    case Hero::open: m.open(p.id); break;
    }
}

Route HomePageState::installedLinkRoute(const AppModel& m) {
    return m.updates().empty() ? Route::library() : Route::updates();
}

void HomePageState::timerFired(AppModel& m, bool appActive) {
    // The slide number just keeps growing; it is brought into range when the banner is built.
    if (appActive) m.setSlide(m.slide() + 1);
}

std::string HomePageState::ago(Date then, Date now) {
    // In whole seconds first: the distant past would overflow a subtraction of the raw ticks.
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    const long long s = duration_cast<seconds>(now.time_since_epoch()).count() -
                        duration_cast<seconds>(then.time_since_epoch()).count();
    // A date in the future gives a negative difference and also lands here.
    if (s < 3600) return "just now";
    if (s < 86400) return std::to_string(s / 3600) + " h ago";
    // Days are full spans of 24 hours, not calendar days: 100000 seconds is "yesterday", 200000 is
    // "2 days ago".
    const long long days = s / 86400;
    if (days == 1) return "yesterday";
    return std::to_string(days) + " days ago";
}

HomePageState HomePageState::of(const AppModel& m) {
    HomePageState s;
    const Catalogue::Home& home = m.catalogue().home;

    const long long slides = static_cast<long long>(home.slides.size());
    Banner& b = s.banner;
    // At least one dot also keeps the divisor in position above zero.
    b.dots = slides > 0 ? static_cast<int>(slides) : 1;
    // With 5 slides, slide number 6 gives index 1, and the counter reads "02 / 05".
    b.current = position(m.slide(), b.dots);
    b.counter = twoDigits(b.current + 1) + " / " + twoDigits(slides);
    if (slides > 0) {
        const Catalogue::Slide& slide = home.slides[static_cast<size_t>(b.current)];
        // A slide for an unknown product leaves content false, but it keeps its dot and its turn
        // in the rotation.
        if (const Product* p = m.product(slide.id)) {
            b.content = true;
            b.productId = p->id;
            b.eyebrow = slide.eyebrow;
            b.title = slide.title;
            b.text = slide.text;
            b.hero = heroFor(m, *p, &b.heroLabel);
        }
    }

    for (const std::string& id : home.featured)
        if (m.product(id)) s.featured.push_back(id);

    std::vector<Product> installed = m.installedProducts();
    s.installedSub = std::to_string(installed.size()) + " Quellon plugins found in your plug-in folders";
    s.installedLink = m.updates().empty() ? "Library" : "Updates";
    auto changed = [&](const Product& p) {
        const InstalledProduct* i = m.inst(p);
        // A product without an installed record counts as changed longest ago and so sorts last.
        return i ? i->lastChange() : distantPast();
    };
    // Latest change first; products with equal dates keep the model's order.
    std::stable_sort(installed.begin(), installed.end(),
                     [&](const Product& a, const Product& b) { return changed(a) > changed(b); });
    for (size_t k = 0; k < installed.size() && k < 3; ++k) {
        const Product& p = installed[k];
        Installed card;
        card.id = p.id;
        card.name = p.name;
        if (const InstalledProduct* i = m.inst(p)) {
            card.version = i->version();
            std::vector<std::string> badges;
            const std::set<Format::Value> set = i->formats();
            std::vector<Format> formats(set.begin(), set.end());
            // The set is ordered by its enum values, so the badges are sorted again by raw value.
            std::sort(formats.begin(), formats.end(),
                      [](Format a, Format b) { return a.rawValue() < b.rawValue(); });
            for (Format f : formats) badges.emplace_back(f.badge());
            badges.push_back("changed " + ago(i->lastChange(), m.now()));
            // The badges and the age in one line; an empty format list leaves the age alone.
            card.detail = PageText::join(badges);
        }
        const bool update = m.hasUpdate(p);
        card.pill = update ? "Update ready" : "Up to date";
        card.tone = update ? "brass" : "ok";
        s.installed.push_back(std::move(card));
    }

    for (const std::string& id : home.minis) {
        const Product* p = m.product(id);
        if (!p) continue;
        const bool on = m.isInstalled(*p);
        s.minis.push_back({p->id, p->name, on ? "Installed" : "Free", on ? "ok" : "ink3"});
    }

    s.brandLine = PageText::join({"Quellon", "Quellon Audio Ltd", "quellon.example"});
    s.centerVersion = "Center " + AppInfo::version();
    return s;
}

}  // namespace ql
