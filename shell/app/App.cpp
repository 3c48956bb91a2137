#include "shell/app/App.h"

#include <QApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/Log.h"
#include "design/DesignModule.h"
#include "model/AppModel.h"
#include "platform/LinkHandoff.h"
#include "shell/app/Chrome.h"
#include "shell/app/QtPlatform.h"
#include "shell/app/ShellModule.h"
#include "shell/app/Tray.h"
#include "bridge/ModelBridge.h"
#include "shell/app/WindowLife.h"

namespace ql::App {

namespace {

// One Center at a time: a start while one runs hands its link over, or asks
// the running one to come forward. True when this start should end with `status`.
bool handedOver(const std::optional<std::filesystem::path>& socket, const std::optional<std::string>& link,
                int& status) {
    if (!socket) return false;
    switch (LinkHandoff::handOver(link.value_or(""), *socket)) {
        case LinkHandoff::Result::taken:
            status = 0;
            return true;
        case LinkHandoff::Result::noAnswer:
            Log::write("link hand-over: the running Center did not answer");
            std::fputs("Quellon Center is running already, but did not answer.\n", stderr);
            status = 1;
            return true;
        case LinkHandoff::Result::noListener:
            return false;
    }
    return false;
}

}  // namespace

int run(int argc, char** argv, const std::optional<std::string>& link) {
    const auto socket = LinkHandoff::defaultSocket();
    int status = 0;
    if (handedOver(socket, link, status)) return status;

    DesignModule::beforeApp();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellon Center"));
    QApplication::setDesktopFileName(QStringLiteral("com.quellon.center"));
    ShellModule::registerTypes();

    const MainQueue queue = MainQueue::shared();
    ModelBridge::driveFromEventLoop(queue);
    auto platform = std::make_shared<QtPlatform>(queue);
    AppModel::Environment env;
    env.queue = queue;
    env.platform = platform;
    auto model = AppModel::create(std::move(env));
    ModelBridge bridge(model);

    // Messages from later starts of the Center, taken on the listener's
    // thread; they run on the main queue, once the window is there.
    LinkHandoff handoff;
    auto life = std::make_shared<QPointer<WindowLife>>();
    if (socket) {
        if (!handoff.listen(*socket, [queue, life](std::string received) {
                queue.post([life, received = std::move(received)] {
                    if (*life) (*life)->handOver(received);
                });
            })) {
            // Another Center began listening while this one started: it stays the one.
            if (handedOver(socket, link, status)) return status;
            Log::write("link hand-over: not listening");
        }
    }

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{"bridge", QVariant::fromValue(&bridge)},
                                 {"platform", QVariant::fromValue<QObject*>(platform.get())}});
    engine.load(QUrl(QString(ShellModule::qmlFolder) + "MainWindow.qml"));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        Log::write("main window: could not be made");
        return 1;
    }
    platform->setWindow(window);
    auto* chrome = window->findChild<Chrome*>(QStringLiteral("chrome"));

    std::unique_ptr<Tray> tray;
    // The tray can bring the window back; without it, closing the window ends
    // the Center once its jobs are done (WindowLife), never at once.
    QApplication::setQuitOnLastWindowClosed(false);
    if (Tray::available() && chrome)
        tray = std::make_unique<Tray>(engine, bridge, *platform, *chrome);
    else
        Log::write("no system tray: running without the menu-bar extra");
    WindowLife windowLife(model, *window, tray != nullptr);
    *life = &windowLife;

    if (link) queue.post([model, l = *link] { model->handleLink(l); });
    status = app.exec();
    handoff.stop();
    tray.reset();
    return status;
}

}  // namespace ql::App
