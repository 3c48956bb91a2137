#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;
class QQmlEngine;
class QQuickWindow;

namespace ql {

class Chrome;
class ModelBridge;
class QtPlatform;

// The menu-bar extra on a Linux desktop: a tray icon whose click opens the
// panel as a frameless pop-up, and whose context menu carries the app's
// commands ("Check for Updates…", "Settings…", "Quit").
class Tray : public QObject {
    Q_OBJECT

public:
    Tray(QQmlEngine& engine, ModelBridge& bridge, QtPlatform& platform, Chrome& commands);
    ~Tray() override;

    // Whether this desktop shows tray icons at all (none under Xvfb or in CI).
    static bool available();

    void showPanel();

private:
    QQuickWindow* panel();

    QQmlEngine& engine_;
    ModelBridge& bridge_;
    QtPlatform& platform_;
    Chrome& commands_;
    QSystemTrayIcon icon_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QQuickWindow> panel_;
};

}  // namespace ql
