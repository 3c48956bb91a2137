import QtQuick
import QtQuick.Window
import Quellon.Design
import Quellon.Shell

// The main window: the window manager keeps its decorations; the layout
// keeps its own top spacing. Ctrl+, opens Settings.
Window {
    id: window
    required property var bridge
    property var platform
    title: "Quellon Center"
    width: 1400
    height: 880
    minimumWidth: 1180
    minimumHeight: 760
    visible: true
    color: root.theme.win

    RootView {
        id: root
        // The window's size rather than its content item's, which the platform
        // sets only once the window is shown: laid out once, at its size.
        width: window.width
        height: window.height
        bridge: window.bridge
        darkScheme: window.platform ? window.platform.dark : false
    }

    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        onActivated: root.chrome.openSettings()
    }

    // The start rule when the window first appears.
    Component.onCompleted: root.chrome.startIfEmpty()
}
