#pragma once

#include <filesystem>

#include "core/Catalogue.h"

namespace ql::SelfTest {

// The checks that need no server: the catalogue inside the application, the
// plug-in folders of this computer, the private session file, the program's
// own executable, and an install, re-install and uninstall of M-Strip in a
// folder of the scratch folder with two installs that must be refused.
// Returns the catalogue it loaded, or the empty one.
Catalogue onThisComputer(const std::filesystem::path& scratch);

}  // namespace ql::SelfTest
