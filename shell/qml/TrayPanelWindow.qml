import QtQuick
import QtQuick.Window
import Quellon.Design
import Quellon.Shell

// The tray icon's panel as a frameless pop-up; it starts the model when it
// appears first, and closes when it loses focus.
Window {
    id: window
    required property var bridge
    property var platform
    flags: Qt.Popup | Qt.FramelessWindowHint
    width: panel.width
    height: panel.height
    color: panel.theme.surface

    TrayPanel {
        id: panel
        bridge: window.bridge
        theme: Themes.forScheme(window.platform ? window.platform.dark : false)
        onOpenCenter: {
            window.close()
            if (window.platform) window.platform.activateWindow()
        }
        onQuit: Qt.quit()
    }
    onVisibleChanged: if (visible) panel.chrome.startIfEmpty()
    onActiveChanged: if (!active && visible) close()
}
