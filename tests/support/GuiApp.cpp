/*
 * Registers a GoogleTest environment that builds the process's single QGuiApplication before the
 * tests and destroys it after them. The QML engine is made only when engine() is first called,
 * which has to happen after SetUp(). The colour helpers keep no state.
 */
#include "GuiApp.h"

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include <QGuiApplication>
#include <QQmlEngine>

#include "design/DesignModule.h"

namespace ql::test {

namespace {

std::unique_ptr<QGuiApplication> app;
std::unique_ptr<QQmlEngine> qml;

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt reads these variables while the application is being constructed, so they have to be
        // set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        const std::filesystem::path runtime = std::filesystem::temp_directory_path() / ("qltest-runtime-" + std::to_string(getuid()));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        DesignModule::beforeApp();
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast SetUp().
        static int argc = 1;
        static char name[] = "qltest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        DesignModule::registerTypes();
    }
    void TearDown() override {
        // The engine must go while the application still exists.
        qml.reset();
        app.reset();
    }
};

// Runs before main(); GoogleTest owns the environment and deletes it.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

QQmlEngine& engine() {
    if (!qml) qml = std::make_unique<QQmlEngine>();
    return *qml;
}

std::filesystem::path shotsFolder() {
    const std::filesystem::path dir = std::filesystem::path(QL_BINARY_DIR) / "design-shots";
    std::filesystem::create_directories(dir);
    return dir;
}

int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(QColor top, QColor under) {
    const double a = top.alphaF();
    // White with alpha 128 over black gives 128 in each channel: 255 * 128 / 255 + 0.
    auto mix = [&](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

std::string describe(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

}  // namespace ql::test
