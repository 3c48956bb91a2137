import QtQuick
import Quellon.Design
import Quellon.Pages
import Quellon.Shell

// A panel shot: one panel or sheet of the window over the model, in its
// palette root at its own size, centred on the window's background.
Item {
    id: root
    property var bridge
    property bool darkScheme: false
    // "downloads", "menubar", "signin" or "removal".
    property string panel

    Rectangle {
        anchors.fill: parent
        color: themed.theme.win
    }
    Themed {
        id: themed
        anchors.centerIn: parent
        darkScheme: root.darkScheme

        Chrome {
            id: shotChrome
            bridge: root.bridge
        }
        Loader {
            sourceComponent: ({downloads: downloads, menubar: menubar, signin: signin, removal: removal})[root.panel]
        }
    }
    Component {
        id: downloads
        DownloadsPanel { theme: themed.theme; chrome: shotChrome }
    }
    Component {
        id: menubar
        // Opening the window does nothing here: there is none.
        TrayPanel { theme: themed.theme; bridge: root.bridge; chrome: shotChrome }
    }
    Component {
        id: signin
        SignInSheet { theme: themed.theme; bridge: root.bridge }
    }
    Component {
        id: removal
        RemovalSheet { theme: themed.theme; bridge: root.bridge }
    }
}
