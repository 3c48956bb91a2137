/*
 * Fills the product page's side card with version, state pill, link rows and requirements, and
 * answers taps on the rows. A tap either sends the model to another route or returns a tab title
 * for the caller to select.
 */
#include "pages/logic/ProductSidePanel.h"

#include "pages/logic/PageText.h"

namespace ql {

std::string ProductSidePanel::formatsLine(const Product& p) {
    std::vector<std::string> names;
    for (Format f : p.formats) {
        switch (f) {
        case Format::app: names.emplace_back("Standalone"); break;
        case Format::au: names.emplace_back("Audio Unit"); break;
        case Format::vst3: names.emplace_back("VST3"); break;
        }
    }
    // Names keep the product's own format order: app then vst3 gives "Standalone · VST3".
    return PageText::join(names);
}

ProductSidePanel ProductSidePanel::of(const AppModel& m, const Product& p) {
    ProductSidePanel s;
    s.version = "Version " + p.latest;
    // An update is tested first, so its pill wins over "Installed"; with neither, pill and tone
    // stay empty.
    if (m.hasUpdate(p)) {
        s.pill = "Update ready";
        s.tone = "brass";
    } else if (m.isInstalled(p)) {
        s.pill = "Installed";
        s.tone = "ok";
    }
    // The third value marks a row as soon: release notes only while there are none, the manual in
    // every case.
    s.rows = {{"list.bullet", "Release notes", p.notes.empty(), Link::releaseNotes},
              {"doc.text", "User manual", true, Link::manual},
              {"lifepreserver", "Support", false, Link::support}};
    s.requirements = {{"apple.logo", "macOS " + p.minMacOS + " or later\nApple silicon and Intel"},
                      {"square.grid.2x2", formatsLine(p)},
                      {"square.grid.2x2.fill", "Windows 10 or later" + std::string(PageText::dot) + "VST3"},
                      {"arrow.down.to.line", std::to_string(p.sizeMB) + " MB per format"}};
    return s;
}

std::optional<std::string> ProductSidePanel::press(AppModel& m, const Row& row) {
    if (row.soon) return std::nullopt;
    switch (row.link) {
    // This must match the tab title exactly, since tabs are selected by comparing text.
    case Link::releaseNotes: return std::string("Release notes");
    case Link::support: m.go(Route::support()); break;
    case Link::manual: break;
    }
    return std::nullopt;
}

}  // namespace ql
