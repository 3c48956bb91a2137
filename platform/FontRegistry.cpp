/*
 * Offers the .ttf files lying directly in a folder to fontconfig's current configuration as
 * application fonts, and counts those it accepts; a folder that cannot be opened gives 0.
 */
#include "platform/FontRegistry.h"

#include <fontconfig/fontconfig.h>

namespace fs = std::filesystem;

namespace ql::FontRegistry {

size_t registerFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    FcConfig* config = FcConfigGetCurrent();
    size_t count = 0;
    for (const fs::directory_entry& e : it) {
        // The match is case-sensitive: "a.TTF" is passed over.
        if (e.path().extension() != ".ttf" || !e.is_regular_file(ec)) continue;
        const auto* file = reinterpret_cast<const FcChar8*>(e.path().c_str());
        if (FcConfigAppFontAddFile(config, file)) ++count;
    }
    return count;
}

}  // namespace ql::FontRegistry
