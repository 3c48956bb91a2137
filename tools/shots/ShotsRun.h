#pragma once

#include <filesystem>

namespace ql::Shots {

// `--shots <dir>`: renders every page, panel and sheet of the window into
// PNGs in `dir` without showing a window, then the contact sheet of them
// all. The model's files live in "shots-state" beside `dir`. Needs no display.
void run(const std::filesystem::path& dir);

}  // namespace ql::Shots
