#include "design/ContinuousShape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>

namespace ql::ContinuousShape {

namespace {

// A continuous corner starts this many radii before the corner.
constexpr double reach = 1.528665;
// Its control points lie this share of the reach from the corner.
constexpr double control = 0.19;

}  // namespace

QPainterPath path(const QRectF& r, double radius) {
    QPainterPath p;
    if (r.width() <= 0 || r.height() <= 0) return p;
    const double half = std::min(r.width(), r.height()) / 2;
    radius = std::clamp(radius, 0.0, half);
    if (radius <= 0) {
        p.addRect(r);
        return p;
    }
    const double a = radius * reach;
    if (a > half) {
        // No room for the eased corner: a plain circular one (a capsule at most).
        p.addRoundedRect(r, radius, radius);
        return p;
    }
    const double c = a * control;
    const double x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    p.moveTo(x0 + a, y0);
    p.lineTo(x1 - a, y0);
    p.cubicTo(x1 - c, y0, x1, y0 + c, x1, y0 + a);
    p.lineTo(x1, y1 - a);
    p.cubicTo(x1, y1 - c, x1 - c, y1, x1 - a, y1);
    p.lineTo(x0 + a, y1);
    p.cubicTo(x0 + c, y1, x0, y1 - c, x0, y1 - a);
    p.lineTo(x0, y0 + a);
    p.cubicTo(x0, y0 + c, x0 + c, y0, x0 + a, y0);
    p.closeSubpath();
    return p;
}

double cornerReach(double radius) { return std::max(0.0, radius) * reach; }

QPainterPath inner(const QRectF& rect, double radius, double width) {
    const double h = width / 2;
    return path(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h));
}

double shadowExtent(double blur) { return std::ceil(std::max(0.0, blur) * 1.5) + 1; }

namespace {

// One pass of a box blur of radius r over the alpha channel, along rows
// (horizontal) or columns.
void boxPass(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    if (r <= 0) return;
    std::vector<float> out(a.size());
    const float scale = 1.0f / float(2 * r + 1);
    if (horizontal) {
        for (int line = 0; line < h; ++line) {
            const float* in = a.data() + size_t(line) * w;
            float* put = out.data() + size_t(line) * w;
            float sum = 0;
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < w) ? in[i] : 0;
            for (int i = 0; i < w; ++i) {
                put[i] = sum * scale;
                const int add = i + r + 1, drop = i - r;
                if (add < w) sum += in[add];
                if (drop >= 0) sum -= in[drop];
            }
        }
        a.swap(out);
        return;
    }
    // Down the columns, all of them at once row by row (each column's sums
    // in the same order as one at a time), so memory is read in order.
    std::vector<float> sums(size_t(w), 0.0f);
    for (int i = -r; i <= r; ++i) {
        if (i < 0 || i >= h) continue;
        const float* in = a.data() + size_t(i) * w;
        for (int x = 0; x < w; ++x) sums[x] += in[x];
    }
    for (int i = 0; i < h; ++i) {
        float* put = out.data() + size_t(i) * w;
        for (int x = 0; x < w; ++x) put[x] = sums[x] * scale;
        const int add = i + r + 1, drop = i - r;
        if (add < h) {
            const float* in = a.data() + size_t(add) * w;
            for (int x = 0; x < w; ++x) sums[x] += in[x];
        }
        if (drop >= 0) {
            const float* in = a.data() + size_t(drop) * w;
            for (int x = 0; x < w; ++x) sums[x] -= in[x];
        }
    }
    a.swap(out);
}

}  // namespace

QImage shadowMask(const QSizeF& size, double radius, double blur) {
    const double e = shadowExtent(blur);
    const int w = int(std::ceil(size.width() + 2 * e)), h = int(std::ceil(size.height() + 2 * e));
    if (w <= 0 || h <= 0) return {};
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path(QRectF(e, e, size.width(), size.height()), radius), Qt::black);
    }
    // Three box passes of a width matched to a Gaussian of sigma = blur / 2.
    const double sigma = blur / 2;
    if (sigma > 0.2) {
        std::vector<float> a(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = float(qAlpha(line[x]));
        }
        const int r = std::max(1, int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)));
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(a, w, h, r, true);
            boxPass(a, w, h, r, false);
        }
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int v = std::clamp(int(a[size_t(y) * w + x] + 0.5f), 0, 255);
                line[x] = qRgba(0, 0, 0, v);
            }
        }
    }
    return img;
}

}  // namespace ql::ContinuousShape
