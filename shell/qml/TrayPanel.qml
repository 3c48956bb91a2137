import QtQuick
import Quellon.Design
import Quellon.Shell

// The menu-bar panel: the Center's state at a glance and three buttons.
Rectangle {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    property var chrome: ownChrome
    signal openCenter()
    signal quit()
    width: 320
    implicitHeight: body.implicitHeight
    height: implicitHeight
    color: theme.surface

    Chrome {
        id: ownChrome
        bridge: root.bridge
    }

    component SummaryLine: Row {
        property string symbol
        property string text
        spacing: 9
        Item {
            width: 16
            height: line.height
            Symbol {
                anchors.centerIn: parent
                name: parent.parent.symbol
                size: 11.5
                color: root.theme.ink3
            }
        }
        Text {
            id: line
            text: parent.text
            textFormat: Text.PlainText
            font: F.ui(13)
            color: root.theme.ink
        }
    }

    Column {
        id: body
        width: parent.width

        Item {
            width: parent.width
            height: Math.max(16, productName.height, status.height) + 28
            ArtImage {
                id: mark
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                path: Art.mark
                visible: loaded
                height: 16
                width: loaded ? 16 * aspect : 0
            }
            Text {
                id: productName
                objectName: "tray.name"
                anchors.left: mark.visible ? mark.right : parent.left
                anchors.leftMargin: mark.visible ? 10 : 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Quellon Center"
                textFormat: Text.PlainText
                font: F.ui(14, 600)
                color: root.theme.ink
            }
            // The status keeps 10 from the name and 14 from the edge; a long one wraps.
            Row {
                id: status
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Dot {
                    objectName: "tray.dot"
                    y: (statusText.lineHeight0 - height) / 2
                    size: 6
                    color: root.theme[root.chrome.trayDot !== "" ? root.chrome.trayDot : "ok"]
                }
                Text {
                    id: statusText
                    objectName: "tray.status"
                    // The first line's height, for the dot.
                    readonly property real lineHeight0: fm.height
                    width: Math.min(implicitWidth, root.width - productName.x - productName.width - 10 - 6 - 5 - 14)
                    wrapMode: Text.Wrap
                    horizontalAlignment: lineCount > 1 ? Text.AlignLeft : Text.AlignRight
                    FontMetrics { id: fm; font: statusText.font }
                    text: root.chrome.statusText
                    textFormat: Text.PlainText
                    font: F.ui(12)
                    color: root.theme.ink2
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.line }

        Column {
            x: 14
            width: parent.width - 28
            topPadding: 14
            bottomPadding: 14
            spacing: 8
            SummaryLine {
                objectName: "tray.updates"
                symbol: "arrow.triangle.2.circlepath"
                text: root.chrome.updatesLine
            }
            SummaryLine {
                objectName: "tray.plugins"
                symbol: "square.grid.2x2"
                text: root.chrome.pluginsLine
            }
            Repeater {
                model: root.chrome.trayJobs
                delegate: Column {
                    required property var row
                    objectName: "tray.job"
                    width: parent.width
                    spacing: 4
                    Text {
                        width: parent.width
                        text: row.text
                        textFormat: Text.PlainText
                        font: F.ui(12.5)
                        color: root.theme.ink
                        elide: Text.ElideRight
                    }
                    ProgressLine {
                        width: parent.width
                        theme: root.theme
                        value: row.progress
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.line }

        Item {
            width: parent.width
            height: 30 + 28
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                QLButton {
                    objectName: "tray.open"
                    theme: root.theme
                    kind: "primary"
                    text: "Open Center"
                    onClicked: root.openCenter()
                }
                QLButton {
                    objectName: "tray.updateAll"
                    theme: root.theme
                    kind: "ghost"
                    text: "Update all"
                    visible: root.chrome.showUpdateAll
                    onClicked: root.chrome.updateAll()
                }
            }
            QLButton {
                objectName: "tray.quit"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                kind: "quiet"
                text: "Quit"
                onClicked: root.quit()
            }
        }
    }
}
