/*
 * Builds the library page from the whole catalogue and the user's choice of filter, category and
 * sort. Products pass through the filter, are sorted as pointers and are then split by
 * installation into at most two grids, which keep the sorted order. The tab counts and the upgrade
 * banner are worked out apart from this and do not change with the chosen category. The pointers
 * lead into the model's own product list, so that list must stay unchanged while the state is
 * built; the result itself holds only copies.
 */
#include "pages/logic/LibraryPageState.h"

#include <algorithm>

#include "pages/logic/PageText.h"

namespace ql {

const std::vector<std::string>& LibraryPageState::categories() {
    static const std::vector<std::string> list{"All",      "Mixing",   "Mastering",     "Vocal",      "Space",
                                               "Repair",   "Creative", "Guitar & Bass", "Instruments"};
    return list;
}

const std::vector<std::string>& LibraryPageState::sorts() {
    static const std::vector<std::string> list{"Status", "Name", "Category"};
    return list;
}

bool LibraryPageState::pass(const AppModel& m, const Choice& c, const Product& p) {
    // The Instruments chip also takes any category that begins with that word, while the other
    // chips need an exact match.
    const bool category = c.category == "All" || p.category == c.category ||
                          (c.category == "Instruments" && p.category.starts_with("Instruments"));
    if (!category) return false;
    if (c.filter == "Installed") return m.isInstalled(p);
    if (c.filter == "Updates") return m.hasUpdate(p);
    if (c.filter == "Free") return !p.isPaid();
    // "All" and any unknown filter name let the product through.
    return true;
}

namespace {

// The order of the three sorts over products that stay where they are; stable.
void sortInPlace(const AppModel& m, const std::string& sort, std::vector<const Product*>& list) {
    using PageText::before;
    if (sort == "Name") {
        std::stable_sort(list.begin(), list.end(), [](const Product* a, const Product* b) { return before(a->name, b->name); });
    } else if (sort == "Category") {
        std::stable_sort(list.begin(), list.end(), [](const Product* a, const Product* b) {
            // Categories are first compared for plain equality, so names decide the order only
            // within an identical category.
            if (a->category != b->category) return before(a->category, b->category);
            return before(a->name, b->name);
        });
    } else {
        // Any sort name other than the two above ends up here: updates come first, then installed
        // products, then those that can be downloaded, then the rest.
        auto rank = [&](const Product& p) {
            if (m.hasUpdate(p)) return 0;
            if (m.isInstalled(p)) return 1;
            if (m.canDownload(p)) return 2;
            return 3;
        };
        // Each rank is worked out once, before sorting, because the comparison runs many times per
        // product and would otherwise question the model each time.
        std::vector<std::pair<int, const Product*>> ranked;
        ranked.reserve(list.size());
        for (const Product* p : list) ranked.emplace_back(rank(*p), p);
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return before(a.second->name, b.second->name);
        });
        // The list is overwritten only now that the ranked copy is complete.
        for (size_t i = 0; i < ranked.size(); ++i) list[i] = ranked[i].second;
    }
}

}  // namespace

std::vector<Product> LibraryPageState::sorted(const AppModel& m, const std::string& sort, std::vector<Product> list) {
    std::vector<const Product*> order;
    order.reserve(list.size());
    // These pointers lead into the list parameter, which must not grow or be reordered until the
    // products have been copied out.
    for (const Product& p : list) order.push_back(&p);
    sortInPlace(m, sort, order);
    std::vector<Product> out;
    out.reserve(list.size());
    for (const Product* p : order) out.push_back(*p);
    return out;
}

std::optional<std::pair<Product, Product>> LibraryPageState::upgradeOffer(const AppModel& m) {
    for (const Product& p : m.installedProducts()) {
        // Only an installed mini that names an upgrade counts. If the catalogue lacks that
        // upgrade, the search moves on to the next mini.
        if (p.kind != "mini" || !p.upgrade) continue;
        // The first match wins. Both products are returned by value, so the offer outlives the
        // list being looped over.
        if (const Product* full = m.product(*p.upgrade)) return std::make_pair(p, *full);
    }
    return std::nullopt;
}

LibraryPageState::Banner LibraryPageState::bannerFor(const Product& mini, const Product& full) {
    Banner b;
    b.miniId = mini.id;
    b.fullId = full.id;
    b.eyebrow = "Upgrade from " + mini.name;
    b.heading = full.tagline.empty() ? full.name : full.tagline;
    const auto phrase = full.presetsPhrase();
    // The phrase is optional; without it the sentence simply closes after "comes from".
    b.sentence = "You have " + mini.name + " on this Mac. " + full.bundleName + " is the full Flagship plugin it comes from" +
                 (phrase ? ", with " + *phrase : std::string()) + ".";
    b.button = "See " + full.name;
    b.price = full.priceText();
    return b;
}

std::string LibraryPageState::rescanText(size_t found) {
    return "Rescanned: " + std::to_string(found) + " Quellon products found on this Mac.";
}

void LibraryPageState::rescan(AppModel& m) {
    m.rescan();
    // The count is read after the rescan call, so the message does not quote the number from
    // before it.
    m.flash(rescanText(m.installedProducts().size()));
}

LibraryPageState LibraryPageState::of(const AppModel& m, const Choice& c) {
    LibraryPageState s;
    const std::vector<Product>& all = m.products();
    const size_t free = static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Product& p) { return !p.isPaid(); }));
    // Counts cover the whole catalogue whatever category is chosen, so a tab can show a number and
    // still open on fewer products.
    const std::pair<std::string, size_t> tabs[] = {{"All", all.size()},
                                                   {"Installed", m.installedProducts().size()},
                                                   {"Updates", m.updates().size()},
                                                   {"Free", free}};
    for (const auto& [name, count] : tabs) s.tabs.push_back({name, count, name == c.filter});
    s.chips = categories();

    // The catalogue's own products, never copied: it can hold thousands.
    std::vector<const Product*> shown;
    for (const Product& p : all)
        if (pass(m, c, p)) shown.push_back(&p);
    // Sorting comes after filtering, so only the products to be shown are ranked and compared.
    sortInPlace(m, c.sort, shown);
    Grid mine{"On this Mac", {}};
    Grid other{c.filter == "All" ? "More from the Larkspur family" : "Not installed", {}};
    // The condition picks the grid itself, not a copy, so the id is added to the right one.
    for (const Product* p : shown) (m.isInstalled(*p) ? mine : other).ids.push_back(p->id);
    if (!mine.ids.empty()) s.grids.push_back(std::move(mine));
    if (!other.ids.empty()) s.grids.push_back(std::move(other));
    // This looks at the filtered list, as the grids' contents may have been moved away by now.
    s.empty = shown.empty();

    // The offer ignores the filter, so the banner can stand above an empty result.
    if (const auto offer = upgradeOffer(m)) s.banner = bannerFor(offer->first, offer->second);
    s.origin = m.catalogueOrigin().label();
    s.originTip = m.catalogueNote();
    return s;
}

}  // namespace ql
