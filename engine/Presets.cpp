#include "engine/Presets.h"

#include "core/PathName.h"

namespace fs = std::filesystem;

namespace ql::Presets {

fs::path folder(const Product& product, const fs::path& home) {
    return home / "Library/Audio/Presets/Quellon" / product.bundleName;
}

int64_t count(const Product& product, const fs::path& home) {
    // A name that is not one path component would point outside the presets.
    if (!isPlainName(product.bundleName)) return 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder(product, home), fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    int64_t n = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code typeEc;
        // symlink_status: a link is not a regular file of the folder.
        if (it->symlink_status(typeEc).type() == fs::file_type::regular && !typeEc &&
            !it->path().filename().string().starts_with("."))
            ++n;
    }
    return n;
}

}  // namespace ql::Presets
