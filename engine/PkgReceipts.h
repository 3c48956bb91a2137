#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ql {

// The system's installer-package database on one volume, through pkgutil.
struct PkgReceipts {
    std::filesystem::path volume;

    explicit PkgReceipts(std::filesystem::path volume = "/") : volume(std::move(volume)) {}

    // The maker's packages, in the tool's order.
    std::vector<std::string> packages() const;
    // The paths a package recorded, relative to the volume root.
    std::vector<std::string> files(const std::string& package) const;
    // The first package that lists exactly `relativePath`.
    std::optional<std::string> owner(const std::string& relativePath) const;
    // The command that forgets a package, tool path first.
    std::vector<std::string> forgetCommand(const std::string& package) const;

private:
    std::vector<std::string> volumeArguments() const;
};

}  // namespace ql
