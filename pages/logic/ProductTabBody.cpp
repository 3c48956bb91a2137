/*
 * Chooses what stands under the product page's tab bar from the product and the tab title. Each
 * branch fills only the fields its kind uses and leaves the others empty, so a reader should go by
 * kind first.
 */
#include "pages/logic/ProductTabBody.h"

namespace ql {

ProductTabBody ProductTabBody::of(const Product& p, const std::string& tab) {
    ProductTabBody b;
    if (tab == "Features") {
        b.kind = Kind::features;
        b.bullets = p.bullets;
    } else if (tab == "Presets") {
        b.kind = Kind::presets;
        // The presets text is followed by a full stop, so it should not end in one: "40 presets"
        // reads "40 presets. They come with the plugin."
        b.card = InfoCard{"Presets",
                          p.presets.empty() ? "The factory presets come with the plugin."
                                            : p.presets + ". They come with the plugin.",
                          "Preset packs and syncing your own presets between computers come in a later version."};
    } else if (tab == "Release notes") {
        b.kind = Kind::notes;
        if (p.notes.empty()) {
            b.card = InfoCard{"Release notes",
                              "Release notes come from the server catalogue in a later version. This build is " +
                                  p.latest + ".",
                              std::nullopt};
        } else {
            b.notesHeading = "Version " + p.latest;
            b.bullets = p.notes;
            b.notesFoot = "Sample notes from the concept.";
        }
    } else {
        b.kind = Kind::overview;
        // The tagline fills in for a missing description.
        b.card = InfoCard{"About " + p.name, p.description.empty() ? p.tagline : p.description, std::nullopt};
        static const char* const symbols[] = {"waveform.path", "dial.medium", "slider.horizontal.3", "sparkles"};
        // Symbols pair with bullets by position: six bullets give four highlights, two bullets
        // give two.
        for (size_t i = 0; i < p.bullets.size() && i < 4; ++i) b.highlights.push_back({symbols[i % 4], p.bullets[i]});
        for (const Pack& pack : p.packs) {
            // Any state other than exactly "Included" is shown as "Coming soon".
            const bool included = pack.state == "Included";
            b.packs.push_back({pack.title, pack.detail, included ? "Included" : "Coming soon", included ? "ok" : "plain"});
        }
    }
    return b;
}

}  // namespace ql
