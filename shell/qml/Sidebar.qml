import QtQuick
import Quellon.Design
import Quellon.Shell

// The left column: logo, the page rows in their groups, the account card.
Rectangle {
    id: root
    property Theme theme: Themes.fallback
    property var chrome
    color: theme.side

    Column {
        id: rows
        x: 12
        width: parent.width - 24
        Item { width: 1; height: 38 }
        Item {
            width: parent.width
            height: logo.loaded ? logo.height + 18 : 0
            visible: logo.loaded
            ArtImage {
                id: logo
                objectName: "sidebar.logo"
                path: Art.lockup(root.theme.dark)
                // Centred by its drawing, not by the empty margin in the file.
                trim: true
                width: 128
                height: 128 / aspect
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.role: Accessible.Graphic
                Accessible.name: "Quellon \u00B7 Quellon Audio Instruments Ltd."
            }
        }
        Repeater {
            model: root.chrome ? root.chrome.sidebarRows : null
            delegate: Column {
                required property var row
                required property int index
                width: rows.width
                QLText {
                    theme: root.theme
                    visible: row.group !== ""
                    text: row.group
                    font: F.ui(12, 500)
                    color: root.theme.ink3
                    leftPadding: 12
                    topPadding: 20
                    bottomPadding: 6
                }
                Item {
                    // Rows of one group stand 2 apart.
                    width: 1
                    height: index > 0 && row.group === "" ? 2 : 0
                }
                SidebarRow {
                    objectName: "sidebar.row." + row.route
                    width: parent.width
                    theme: root.theme
                    row: parent.row
                    onClicked: root.chrome.go(row.route)
                }
            }
        }
    }

    AccountCard {
        objectName: "sidebar.accountCard"
        x: 12
        width: parent.width - 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        theme: root.theme
        chrome: root.chrome
    }
}
