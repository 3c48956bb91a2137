#pragma once

// Tests that draw: one GUI application per test process, on the
// offscreen platform with the software scene graph and the shipped fonts,
// whatever display the machine has.

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>

class QQmlEngine;

namespace ql::test {

QQmlEngine& engine();
// Where the tests leave their PNGs for people to look at.
std::filesystem::path shotsFolder();
// Channel-wise distance of two colours, opacity ignored.
int distance(QColor a, QColor b);
// `over` composited on the opaque `under`.
QColor over(QColor over, QColor under);
std::string describe(QColor c);

}  // namespace ql::test
