#pragma once

namespace ql::TextSize {

// Qt Quick draws text at whole pixel sizes only; every text size of the
// design (logical pixels, possibly fractional) goes through this one rule:
// round half up, never below 1.
int pixels(double size);

}  // namespace ql::TextSize
