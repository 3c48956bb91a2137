/*
 * Computes each line as sine and cosine waves summed around a base height, sampled every 6 units
 * of x.
 */
#include "design/TesseraLines.h"

#include <cmath>

namespace ql::TesseraLines {

TesseraLine line(int i, int count, double width, double height) {
    TesseraLine l;
    const double a = 1.3 * i + 6;
    const double y0 = ((i * 0.034 * 22) / count + 0.18) * height;
    if (width >= 0) {
        for (int step = 0;; ++step) {
            const double x = 6.0 * step;
            // A width of 0 still gives one point, at x = 0; a width of 100 ends at 96.
            if (x > width) break;
            double y = y0 + a * std::sin(x / 140 + 0.5 * i);
            y += 0.25 * a * std::sin(x / 47 + i);
            y += 0.8 * a * std::cos(x / 310 - 0.3 * i);
            l.points.push_back({x, y});
        }
    }
    const bool strong = i % 5 == 0;
    l.opacity = strong ? 0.14 : 0.07;
    l.width = strong ? 1.2 : 0.8;
    return l;
}

std::vector<TesseraLine> lines(int count, double width, double height) {
    std::vector<TesseraLine> out;
    for (int i = 0; i < count; ++i) out.push_back(line(i, count, width, height));
    return out;
}

}  // namespace ql::TesseraLines
