#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The installer-package receipts of one volume:
// <volume>/private/var/db/receipts/<id>.plist and <id>.bom.
class PackageReceiptDatabase {
public:
    struct Record {
        std::string identifier;
        std::string version;
        std::string installPrefix = "/";
        std::string processName = "installer";
        std::string packageFileName;
        std::vector<std::string> bom;  // relative paths, one a line
    };

    explicit PackageReceiptDatabase(std::filesystem::path volume = "/");

    std::filesystem::path folder() const;

    // Identifiers whose PackageIdentifier matches the extended regular
    // expression as a whole, sorted. Throws CenterError for a bad expression.
    std::vector<std::string> packages(std::string_view pattern) const;

    // The lines of the package's Bom; none when there is no such receipt.
    std::optional<std::vector<std::string>> files(std::string_view id) const;

    // Deletes the receipt's two files; false when there is no such receipt.
    bool forget(std::string_view id) const;

    // Writes a receipt (fixtures and tests; the system's installer does this on macOS).
    void write(const Record& record) const;

    // An identifier names one receipt only when it is a single file name.
    static bool isValidIdentifier(std::string_view id);

private:
    std::filesystem::path volume_;
};

}  // namespace ql
