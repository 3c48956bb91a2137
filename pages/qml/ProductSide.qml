import QtQuick
import Quellon.Design

// The product page's side card: version and state, link rows, requirements.
Card {
    id: root
    property var page
    readonly property var side: page ? page.side : ({})
    height: col.height

    Column {
        id: col
        width: root.width
        Item {
            width: parent.width
            height: 54
            Text {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                text: root.side.version || ""
                textFormat: Text.PlainText
                font: F.ui(15, 600)
                color: root.theme.ink
            }
            Pill {
                objectName: "side.pill"
                visible: (root.side.pill || "").length > 0
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                text: root.side.pill || ""
                tone: root.side.tone || "plain"
            }
        }
        Repeater {
            model: root.side.rows || []
            Column {
                id: rowBox
                required property var modelData
                required property int index
                width: col.width
                Rectangle { width: parent.width; height: 1; color: root.theme.line }
                PlainButton {
                    width: parent.width
                    height: 44
                    enabled: !rowBox.modelData.soon
                    text: rowBox.modelData.title
                    onClicked: root.page.pressRow(rowBox.index)
                    Symbol { x: 18; anchors.verticalCenter: parent.verticalCenter; name: rowBox.modelData.symbol; size: 13; color: root.theme.ink2 }
                    Text {
                        x: 18 + 18 + 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowBox.modelData.title
                        textFormat: Text.PlainText
                        font: F.ui(14)
                        color: root.theme.ink
                    }
                    Text {
                        visible: rowBox.modelData.soon
                        anchors.right: parent.right
                        anchors.rightMargin: 18
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Coming soon"
                        textFormat: Text.PlainText
                        font: F.ui(12)
                        color: root.theme.ink3
                    }
                    Symbol {
                        visible: !rowBox.modelData.soon
                        anchors.right: parent.right
                        anchors.rightMargin: 18
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: 11
                        weight: "semibold"
                        color: root.theme.ink3
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.line }
        Column {
            x: 18
            width: parent.width - 36
            topPadding: 18
            bottomPadding: 18
            spacing: 9
            Text {
                bottomPadding: 2
                text: "SYSTEM REQUIREMENTS"
                textFormat: Text.PlainText
                font: F.ui(11, 600, 1.6)
                color: root.theme.ink3
            }
            Repeater {
                model: root.side.requirements || []
                Row {
                    required property var modelData
                    spacing: 10
                    Item {
                        width: 14
                        height: reqText.height
                        Symbol { y: 2; anchors.horizontalCenter: parent.horizontalCenter; name: modelData.symbol; size: 11; color: root.theme.ink3 }
                    }
                    Text {
                        id: reqText
                        width: col.width - 36 - 24
                        text: modelData.text
                        textFormat: Text.PlainText
                        font: F.ui(13)
                        color: root.theme.ink2
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
