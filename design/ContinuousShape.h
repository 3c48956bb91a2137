#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace ql::ContinuousShape {

// A rounded rectangle whose corners ease into the straight edges (a
// continuous corner) instead of meeting them with a circular arc; a radius
// of half the shorter side or more gives a capsule.
QPainterPath path(const QRectF& rect, double radius);
// How far from the corner a corner of `radius` bends: a shape of at least
// twice that on each side keeps its corners whatever its size.
double cornerReach(double radius);
// The same shape drawn `width` inside the edge: the path to stroke.
QPainterPath inner(const QRectF& rect, double radius, double width);

// How far a shadow of `blur` reaches beyond its shape.
double shadowExtent(double blur);
// A soft shadow mask (alpha only) of the shape `size` with `radius`, blurred
// by `blur`, with the shape drawn `shadowExtent(blur)` in from every edge.
QImage shadowMask(const QSizeF& size, double radius, double blur);

}  // namespace ql::ContinuousShape
