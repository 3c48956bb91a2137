#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QSize>

class QQuickItem;

namespace ql::Shots {

// Renders `view` off screen at `size` into a PNG at `to` and says how:
// "window" (a capture of an off-screen window), "renderer" (the item
// grabbed at twice the size, when the window capture came out blank or
// could not be written) or "failed". The view's `darkScheme` and `theme`
// properties, where it has them, are set for `dark`. The view is lent: it
// goes back to its parent item before this returns.
std::string render(QQuickItem* view, QSize size, bool dark, bool titled, const std::filesystem::path& to);

// Turns the main run loop for `ms`, so pending model and view work happens.
void runLoop(int ms);

// True when 96 sampled pixels show fewer than 3 distinct colours.
bool blank(const QImage& bitmap);

// One overview PNG of the shots, four to a row, each with its name.
void contactSheet(const std::vector<std::pair<std::string, std::filesystem::path>>& shots,
                  const std::filesystem::path& to);

// The sheet's size in pixels for a number of shots.
QSize contactSheetSize(size_t shots);

}  // namespace ql::Shots
