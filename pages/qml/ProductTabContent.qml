import QtQuick
import Quellon.Design

// What the product page shows under its tab bar for the selected tab.
Column {
    id: root
    property var theme: Themes.fallback
    property var body: ({})
    readonly property string kind: body.kind || "overview"
    spacing: 18

    component InfoCard: Card {
        id: info
        property var data: ({})
        theme: root.theme
        width: root.width
        height: infoCol.height + 44
        Column {
            id: infoCol
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 12
            Text { text: info.data.title || ""; textFormat: Text.PlainText; font: F.ui(15, 600); color: root.theme.ink }
            Text {
                width: parent.width
                text: info.data.text || ""
                textFormat: Text.PlainText
                font: F.ui(15.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: F.pixelSize(15.5) * 1.25 + 5
                color: root.theme.ink2
                wrapMode: Text.Wrap
            }
            Text {
                visible: (info.data.foot || "").length > 0
                width: parent.width
                text: info.data.foot || ""
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
                wrapMode: Text.Wrap
            }
        }
    }
    component Bullet: Row {
        id: bullet
        property string text
        property real lineWidth: root.width
        spacing: 10
        Item {
            width: 5
            height: 13
            SmoothRect { y: 8; width: 5; height: 5; capsule: true; fill: root.theme.brass2 }
        }
        Text {
            width: bullet.lineWidth - 15
            text: bullet.text
            textFormat: Text.PlainText
            font: F.ui(14.5)
            lineHeightMode: Text.FixedHeight
            lineHeight: F.pixelSize(14.5) * 1.25 + 3
            color: root.theme.ink2
            wrapMode: Text.Wrap
        }
    }

    InfoCard {
        objectName: "tab.card"
        visible: root.body.card !== undefined && root.body.card.title !== undefined
        data: root.body.card || ({})
    }

    // Overview: highlights, two to a row.
    Grid {
        objectName: "tab.highlights"
        visible: root.kind === "overview" && (root.body.highlights || []).length > 0
        columns: 2
        columnSpacing: 16
        rowSpacing: 16
        Repeater {
            model: root.kind === "overview" ? (root.body.highlights || []) : []
            Card {
                required property var modelData
                theme: root.theme
                width: (root.width - 16) / 2
                height: Math.max(96, hl.height + 36)
                Row {
                    id: hl
                    x: 18
                    y: 18
                    spacing: 14
                    SmoothRect {
                        width: 34
                        height: 34
                        radius: 8
                        fill: root.theme.brassSoft
                        Symbol { anchors.centerIn: parent; name: modelData.symbol; size: 14; color: root.theme.brass }
                    }
                    Text {
                        width: (root.width - 16) / 2 - 36 - 48
                        text: modelData.text
                        textFormat: Text.PlainText
                        font: F.ui(14)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: F.pixelSize(14) * 1.25 + 3
                        color: root.theme.ink2
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Card {
        objectName: "tab.packs"
        visible: root.kind === "overview" && (root.body.packs || []).length > 0
        theme: root.theme
        width: root.width
        height: packCol.height
        Column {
            id: packCol
            width: parent.width
            Text { padding: 18; text: root.body.contentTitle || ""; textFormat: Text.PlainText; font: F.ui(15, 600); color: root.theme.ink }
            Repeater {
                model: root.kind === "overview" ? (root.body.packs || []) : []
                Column {
                    required property var modelData
                    width: packCol.width
                    Rectangle { width: parent.width; height: 1; color: root.theme.line }
                    Item {
                        width: parent.width
                        height: packText.height + 24
                        Column {
                            id: packText
                            x: 18
                            y: 12
                            spacing: 3
                            Text { text: modelData.title; textFormat: Text.PlainText; font: F.ui(14, 500); color: root.theme.ink }
                            Text { text: modelData.detail; textFormat: Text.PlainText; font: F.ui(12.5); color: root.theme.ink3 }
                        }
                        Pill {
                            anchors.right: parent.right
                            anchors.rightMargin: 18
                            anchors.verticalCenter: parent.verticalCenter
                            theme: root.theme
                            text: modelData.pill
                            tone: modelData.tone
                        }
                    }
                }
            }
        }
    }

    // Features: every bullet, not on a card.
    Column {
        objectName: "tab.features"
        visible: root.kind === "features"
        spacing: 12
        Repeater {
            model: root.kind === "features" ? (root.body.bullets || []) : []
            Bullet { required property string modelData; text: modelData }
        }
    }

    // Release notes with notes.
    Card {
        objectName: "tab.notes"
        visible: root.kind === "notes" && (root.body.notesHeading || "").length > 0
        theme: root.theme
        width: root.width
        height: notesCol.height + 44
        Column {
            id: notesCol
            x: 22
            y: 22
            width: parent.width - 44
            spacing: 10
            Text { text: root.body.notesHeading || ""; textFormat: Text.PlainText; font: F.ui(15, 600); color: root.theme.ink }
            Repeater {
                model: root.kind === "notes" ? (root.body.bullets || []) : []
                Bullet { required property string modelData; text: modelData; lineWidth: notesCol.width }
            }
            Text { text: root.body.notesFoot || ""; textFormat: Text.PlainText; font: F.ui(12); color: root.theme.ink3 }
        }
    }
}
