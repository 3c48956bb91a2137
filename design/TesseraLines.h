#pragma once

#include <vector>

namespace ql {

// The fine wavy lines of the generated cover, as plain geometry.
struct TesseraLine {
    struct Point {
        double x, y;
    };
    std::vector<Point> points;
    double opacity = 0.07;
    double width = 0.8;
};

namespace TesseraLines {

constexpr int defaultCount = 22;

// Line i of `count` in a canvas width × height; empty for a negative width.
TesseraLine line(int i, int count, double width, double height);
// Every line, back to front; none for a count of 0 or below.
std::vector<TesseraLine> lines(int count, double width, double height);

}  // namespace TesseraLines

}  // namespace ql
