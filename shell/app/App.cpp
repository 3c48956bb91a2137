#include "shell/app/App.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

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

namespace ql::App {

int run(int argc, char** argv, const std::optional<std::string>& link) {
    const auto socket = LinkHandoff::defaultSocket();
    if (link && socket && LinkHandoff::handOver(*link, *socket)) return 0;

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

    // Links from later starts of the Center, taken on the listener's thread.
    LinkHandoff handoff;
    if (socket) {
        std::weak_ptr<AppModel> weak = model;
        if (!handoff.listen(*socket, [queue, weak](std::string received) {
                queue.post([weak, received = std::move(received)] {
                    if (auto m = weak.lock()) m->handleLink(received);
                });
            }))
            Log::write("link hand-over: not listening");
    }

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{"bridge", QVariant::fromValue(&bridge)},
                                 {"platform", QVariant::fromValue<QObject*>(platform.get())}});
    engine.load(QUrl(QString(ShellModule::qmlFolder) + "MainWindow.qml"));
    if (engine.rootObjects().isEmpty()) {
        Log::write("main window: could not be made");
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    platform->setWindow(window);
    auto* chrome = window ? window->findChild<Chrome*>(QStringLiteral("chrome")) : nullptr;

    std::unique_ptr<Tray> tray;
    if (Tray::available() && chrome) {
        // The tray can bring the window back, so closing it keeps the Center running.
        tray = std::make_unique<Tray>(engine, bridge, *platform, *chrome);
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
        Log::write("no system tray: running without the menu-bar extra");
        QApplication::setQuitOnLastWindowClosed(true);
    }

    if (link) queue.post([model, l = *link] { model->handleLink(l); });
    const int status = app.exec();
    handoff.stop();
    tray.reset();
    return status;
}

}  // namespace ql::App
