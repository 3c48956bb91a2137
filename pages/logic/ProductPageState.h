#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The product page's own view state: shared by the tabs, the formats card
// and the "Install" button.
struct ProductChoice {
    std::string tab = "Overview";
    std::set<Format::Value> newFormats;
    InstalledBundle::Scope scope = InstalledBundle::Scope::user;

    // What the page takes each time it comes on screen.
    static ProductChoice onAppear(const AppModel& m, const Product& p);
};

// The product page's header column: eyebrow, status line, action row with
// its "More" menu, platform line and tab bar.
struct ProductPageState {
    enum class Action { none, cancel, update, install, open, repair, reveal, uninstallUser, uninstallSystem, uninstall };

    struct Button {
        std::string label;
        bool enabled = true;
        Action action = Action::none;
        // A menu item with a divider above it.
        bool divided = false;
    };
    struct Tab {
        std::string title;
        std::optional<size_t> count;
        bool selected = false;
    };

    std::string eyebrow;
    std::string name;
    std::string tagline;
    // Status line.
    std::string statusDot;    // token
    std::string statusText;
    std::string statusColor;  // token
    bool cancel = false;
    // Action row, each only when present.
    std::optional<Button> main;  // "Update to <latest>" or "Install"
    std::optional<Button> open;
    bool more = false;
    std::vector<Button> menu;  // "More": repair, reveal, then one uninstall per scope
    std::optional<Button> uninstall;
    std::string platformText;  // empty for a paid product
    std::vector<Tab> tabs;
    bool busy = false;

    static ProductPageState of(const AppModel& m, const Product& p, const ProductChoice& choice);
    // The install formats in vst3, au, app order, whatever order they were chosen in.
    static std::vector<Format> chosenFormats(const ProductChoice& choice);
    // The installed app bundle "Open" starts: the user-scope one when both scopes hold it.
    static std::optional<std::filesystem::path> appBundle(const AppModel& m, const Product& p);
    // Runs a control's call on the model; "Open" is the window's to do.
    static void perform(AppModel& m, const Product& p, const ProductChoice& choice, Action action);
};

}  // namespace ql
