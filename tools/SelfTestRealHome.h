#pragma once

#include <cstdint>
#include <filesystem>

namespace ql::SelfTest {

// Installs M-Strip's Audio Unit from the mock into the current user's own
// plug-in folder, has it validated, removes it and puts back the owner's
// copy byte for byte. 0 when all passed, 1 on a failure, 2 when skipped
// because a music host is open.
int32_t realHome();

// Its fixed scratch folder, under the user's cache folder; a backup left in
// it by an earlier run makes the next run stop before touching anything.
std::filesystem::path realHomeScratch();

}  // namespace ql::SelfTest
