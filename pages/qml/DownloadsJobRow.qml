import QtQuick
import Quellon.Design

// A stand-in for the shared job row until it lands: art, title, the job's
// line, phase with percentage and progress, and its buttons.
Item {
    id: root
    property Theme theme: Themes.fallback
    property var row: ({})
    signal cancel()
    signal retry()

    objectName: "downloads.job." + (row.id || "")
    implicitHeight: Math.max(54, texts.implicitHeight) + 32

    ProductArt {
        id: art
        x: 20
        y: 16
        width: 84
        height: 54
        theme: root.theme
        name: root.row.name || ""
        category: root.row.category || ""
        cardArt: root.row.cardArt || ""
        heroArt: root.row.heroArt || ""
        radius: 6
    }
    Column {
        id: texts
        x: art.x + art.width + 16
        y: 16
        width: root.width - x - 20 - buttons.width - 16
        spacing: 4
        Text {
            text: root.row.name || ""
            textFormat: Text.PlainText
            font: F.display(22, 500)
            color: root.theme.ink
        }
        Text {
            text: root.row.line || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
        }
        Item {
            visible: root.row.finished !== true
            width: parent.width
            height: phase.height + 9
            Text {
                id: phase
                text: (root.row.phase || "") + "  " + (root.row.percent || "")
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink2
            }
            ProgressLine {
                theme: root.theme
                y: phase.height + 6
                width: parent.width
                value: root.row.progress || 0
            }
        }
        Row {
            visible: root.row.finished === true
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.row.done ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                size: 13
                color: root.row.done ? root.theme.ok : root.theme.bad
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.row.note || root.row.phase || ""
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink2
            }
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        QLButton {
            visible: root.row.canRetry === true
            theme: root.theme
            kind: "ghost"
            text: "Try again"
            onClicked: root.retry()
        }
        QLButton {
            visible: root.row.canCancel === true
            theme: root.theme
            kind: "quiet"
            text: "Cancel"
            onClicked: root.cancel()
        }
    }
}
