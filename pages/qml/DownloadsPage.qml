import QtQuick
import Quellon.Design
import Quellon.Pages

// The Downloads page: every job newest first, and how a download is checked.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    DownloadsModel {
        id: logic
        bridge: root.bridge
    }

    Column {
        id: page
        width: root.width
        spacing: 24

        PageHeader {
            theme: root.theme
            width: page.width
            title: "Downloads"
            subtitle: "Everything the Center is fetching and installing, one at a time, checked before it is put in place."
            Row {
                spacing: 10
                QLButton {
                    objectName: "downloads.cancelAll"
                    visible: root.v.cancelAllShown === true
                    theme: root.theme
                    kind: "quiet"
                    text: "Cancel all"
                    onClicked: logic.cancelAll()
                }
                QLButton {
                    objectName: "downloads.clear"
                    theme: root.theme
                    kind: "ghost"
                    text: "Clear finished"
                    enabled: root.v.clearEnabled === true
                    onClicked: logic.clearFinished()
                }
            }
        }

        Card {
            objectName: "downloads.list"
            theme: root.theme
            visible: root.v.empty === false
            width: page.width
            height: rows.implicitHeight
            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: logic.jobs
                    delegate: Column {
                        id: entry
                        required property var row
                        required property int index
                        width: rows.width
                        Rectangle {
                            visible: entry.index > 0
                            width: parent.width
                            height: 1
                            color: root.theme.line
                        }
                        JobRow {
                            width: parent.width
                            bridge: root.bridge
                            theme: root.theme
                            jobId: entry.row.id
                            compact: false
                        }
                    }
                }
            }
        }

        Card {
            objectName: "downloads.empty"
            theme: root.theme
            visible: root.v.empty === true
            width: page.width
            height: empty.implicitHeight + 96
            Column {
                id: empty
                y: 48
                width: parent.width
                spacing: 10
                Symbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "arrow.down.circle"
                    size: 30
                    weight: "light"
                    color: root.theme.ink3
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Nothing downloading"
                    textFormat: Text.PlainText
                    font: F.display(28, 500)
                    color: root.theme.ink
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Install or update a plugin from the Library and it shows here."
                    textFormat: Text.PlainText
                    font: F.ui(14)
                    color: root.theme.ink2
                }
                Item {
                    width: 1
                    height: 6 + library.height - parent.spacing
                    QLButton {
                        id: library
                        objectName: "downloads.openLibrary"
                        x: empty.width / 2 - width / 2
                        y: 6
                        theme: root.theme
                        kind: "ghost"
                        text: "Open the Library"
                        onClicked: logic.openLibrary()
                    }
                }
            }
        }

        Card {
            objectName: "downloads.how"
            theme: root.theme
            width: page.width
            height: how.implicitHeight + 44
            Column {
                id: how
                x: 22
                y: 22
                width: parent.width - 44
                spacing: 10
                Text {
                    text: "How a download is checked"
                    textFormat: Text.PlainText
                    font: F.ui(15, 600)
                    color: root.theme.ink
                }
                Repeater {
                    model: root.v.steps || []
                    delegate: Row {
                        required property var modelData
                        spacing: 12
                        SmoothRect {
                            width: 22
                            height: 22
                            capsule: true
                            fill: root.theme.brassSoft
                            Text {
                                anchors.centerIn: parent
                                text: modelData.number
                                textFormat: Text.PlainText
                                font: F.mono(11.5, 600)
                                color: root.theme.brass
                            }
                        }
                        Text {
                            objectName: "downloads.step"
                            width: how.width - 34
                            text: modelData.text
                            textFormat: Text.PlainText
                            font: F.ui(13.5)
                            color: root.theme.ink2
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Item {
                    width: how.width
                    height: sourceLine.height + 6
                    Row {
                        id: sourceLine
                        y: 6
                        width: parent.width
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Source"
                            textFormat: Text.PlainText
                            font: F.ui(12.5)
                            color: root.theme.ink3
                        }
                        Text {
                            id: source
                            objectName: "downloads.source"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.v.source || ""
                            textFormat: Text.PlainText
                            font: F.mono(12)
                            color: root.theme.ink2
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        y: 6
                        spacing: 8
                        Text {
                            id: folderLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Folder"
                            textFormat: Text.PlainText
                            font: F.ui(12.5)
                            color: root.theme.ink3
                        }
                        Text {
                            objectName: "downloads.folder"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, how.width - source.implicitWidth - folderLabel.implicitWidth - 80)
                            text: root.v.folder || ""
                            textFormat: Text.PlainText
                            font: F.mono(12)
                            color: root.theme.ink2
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }
        }
    }
}
