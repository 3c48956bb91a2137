import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Pages
import Quellon.Shell

// The downloads popover: the job queue newest first, "Clear" for the
// finished jobs, and the way to the Downloads page.
Rectangle {
    id: root
    property Theme theme: Themes.fallback
    property var chrome
    implicitWidth: 360
    width: 360
    implicitHeight: body.implicitHeight
    color: theme.surface
    radius: 12

    Column {
        id: body
        width: parent.width

        Item {
            width: parent.width
            height: title.implicitHeight + 24
            Text {
                id: title
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Downloads"
                textFormat: Text.PlainText
                font: F.ui(15, 600)
                color: root.theme.ink
            }
            PlainButton {
                objectName: "downloads.clear"
                theme: root.theme
                visible: root.chrome ? root.chrome.showClear : false
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Clear"
                onClicked: root.chrome.clearFinished()
                contentItem: Text {
                    text: "Clear"
                    textFormat: Text.PlainText
                    font: F.ui(12.5, 500)
                    color: root.theme.brass
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.line }

        ListView {
            id: list
            objectName: "downloads.list"
            visible: root.chrome && !root.chrome.panelEmpty
            width: parent.width
            height: Math.min(contentHeight, 340)
            clip: true
            interactive: contentHeight > 340
            boundsBehavior: Flickable.StopAtBounds
            model: root.chrome ? root.chrome.panelJobs : null
            T.ScrollBar.vertical: QLScrollBar { policy: list.contentHeight > 340 ? T.ScrollBar.AlwaysOn : T.ScrollBar.AsNeeded }
            delegate: Column {
                required property string key
                width: list.width
                JobRow {
                    objectName: "downloads.row." + key
                    width: parent.width
                    bridge: root.chrome.bridge
                    theme: root.theme
                    jobId: key
                    compact: true
                }
                Rectangle { width: parent.width; height: 1; color: root.theme.line }
            }
        }

        Column {
            objectName: "downloads.empty"
            visible: !list.visible
            width: parent.width
            topPadding: 28
            bottomPadding: 28
            spacing: 6
            Symbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "checkmark.circle"
                size: 22
                color: root.theme.ok
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Nothing downloading"
                textFormat: Text.PlainText
                font: F.ui(13.5, 500)
                color: root.theme.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Installs and updates show here."
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
            }
        }

        Rectangle { width: parent.width; height: 1; color: root.theme.line }

        Item {
            width: parent.width
            height: footer.height + 22
            PlainButton {
                id: footer
                objectName: "downloads.open"
                theme: root.theme
                x: 16
                width: parent.width - 32
                height: footerText.implicitHeight
                anchors.verticalCenter: parent.verticalCenter
                text: "Open Downloads"
                onClicked: root.chrome.openDownloads()
                contentItem: Item {
                    Text {
                        id: footerText
                        text: "Open Downloads"
                        textFormat: Text.PlainText
                        font: F.ui(13, 500)
                        color: root.theme.brass
                    }
                    Symbol {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: 10
                        weight: "semibold"
                        color: root.theme.brass
                    }
                }
            }
        }
    }
}
