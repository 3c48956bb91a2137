/*
 * Sets up the tray icon and its menu once, in the constructor, and leaves the QML panel until it
 * is first needed. A click on the icon goes to showPanel(), which gets the window from panel(),
 * keeps it within the screen and shows it. Menu choices go to the window's commands and to the
 * platform instead. The engine, bridge, platform and commands are held by reference, so they must
 * outlive the tray.
 */
#include "shell/app/Tray.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include "core/AppResources.h"
#include "design/Art.h"
#include "shell/app/Chrome.h"
#include "shell/app/QtPlatform.h"
#include "shell/app/ShellModule.h"
#include "bridge/ModelBridge.h"

namespace ql {

namespace {

QIcon trayIcon() {
    const QImage mark = Art::mark();
    if (!mark.isNull()) return QIcon(QPixmap::fromImage(mark));
    // Without the brand mark, the waveform symbol.
    if (auto file = AppResources::find("icons/outline/waveform.svg")) return QIcon(QString::fromStdString(file->string()));
    // With neither image found the icon is empty, and the tray is still set up.
    return {};
}

}  // namespace

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

Tray::Tray(QQmlEngine& engine, ModelBridge& bridge, QtPlatform& platform, Chrome& commands)
    : engine_(engine), bridge_(bridge), platform_(platform), commands_(commands), menu_(std::make_unique<QMenu>()) {
    icon_.setIcon(trayIcon());
    icon_.setToolTip(QStringLiteral("Quellon Center"));
    menu_->addAction(QStringLiteral("Open Center"), [this] { platform_.activate(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Check for Updates\u2026"), [this] {
        commands_.checkForUpdates();
        platform_.activate();
    });
    menu_->addAction(QStringLiteral("Settings\u2026"), [this] {
        commands_.openSettings();
        platform_.activate();
    });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit"), [] { QApplication::quit(); });
    // The icon does not take ownership of the menu; menu_ keeps it alive.
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons arrive here too, such as the request for the context menu, and must not
        // open the panel.
        if (reason == QSystemTrayIcon::Trigger) showPanel();
    });
    icon_.show();
}

Tray::~Tray() {
    // The panel is created without a parent, so it is deleted here; the QPointer is null if it has
    // already gone.
    if (panel_) delete panel_.data();
}

QQuickWindow* Tray::panel() {
    if (panel_) return panel_;
    QQmlComponent component(&engine_, QUrl(QString(ShellModule::qmlFolder) + "TrayPanelWindow.qml"));
    QObject* made = component.createWithInitialProperties(
        {{"bridge", QVariant::fromValue(&bridge_)}, {"platform", QVariant::fromValue<QObject*>(&platform_)}});
    // Null when creation failed or the root is not a window; panel_ then stays null and the next
    // click tries again.
    panel_ = qobject_cast<QQuickWindow*>(made);
    if (!panel_) {
        delete made;
        return nullptr;
    }
    return panel_;
}

void Tray::showPanel() {
    QQuickWindow* window = panel();
    if (!window) return;
    // Below the icon where the desktop tells where it is, else at the pointer.
    QRect near = icon_.geometry();
    QPoint at = near.isValid() ? near.bottomLeft() : QCursor::pos();
    if (QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        // With a room from 0 to 1919 and a panel 360 wide, an x of 1800 becomes 1559, so the right
        // edge stays on screen.
        at.setX(std::clamp(at.x(), room.left(), room.right() - window->width()));
        at.setY(std::clamp(at.y(), room.top(), room.bottom() - window->height()));
    }
    window->setPosition(at);
    window->show();
    window->requestActivate();
}

}  // namespace ql
