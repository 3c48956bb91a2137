#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/AppModel.h"
#include "pages/logic/ProductPageState.h"

namespace ql {

// The product page's formats card: a switch per format that picks what
// "Install" installs, or, once the product is installed, installs or asks
// to remove that one format at once.
struct FormatsCardState {
    struct Row {
        Format format = Format::vst3;
        std::string badge;
        std::string title;
        std::string detail;
        std::optional<std::filesystem::path> bundle;  // "Show in Finder" reveals it
        bool on = false;
        bool enabled = false;
    };

    bool installed = false;
    std::string header;  // "Installed on this Mac" or "Choose what to install"
    bool installFor = false;
    std::vector<Row> rows;
    std::string footnote;

    // `home` is the user's home folder as the system reports it; it reads "~" in paths.
    static FormatsCardState of(const AppModel& m, const Product& p, const ProductChoice& choice, const std::string& home);
    // A switch was turned: edits the choice before the first install, else calls the model.
    static void toggle(AppModel& m, const Product& p, ProductChoice& choice, Format format, bool on);
    static std::string replaceHome(std::string path, const std::string& home);
};

}  // namespace ql
