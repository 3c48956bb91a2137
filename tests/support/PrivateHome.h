#pragma once

// A home of the process's own for a test program: HOME, the XDG folders and
// the Center's folders all point into one new temporary folder, set before
// any test runs, whether ctest started the program or a person did.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ql::test {

class PrivateHome {
public:
    // Points the environment at a fresh folder; throws when none can be made.
    PrivateHome();
    // Removes the folder and all that the tests left in it, and puts the
    // environment back as it was.
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

}  // namespace ql::test
