import QtQuick
import Quellon.Design

// The formats card: a switch per format; before the first install it picks
// what "Install" installs and for whom, afterwards each switch acts at once.
Card {
    id: root
    property var page
    readonly property var info: page ? page.formats : ({})
    height: col.height

    Column {
        id: col
        width: root.width
        Item {
            width: parent.width
            height: 18 + title.height + 8
            Text { id: title; x: 20; y: 18; text: "Formats"; textFormat: Text.PlainText; font: F.ui(15, 600); color: root.theme.ink }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: title.verticalCenter
                text: root.info.header || ""
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
            }
        }
        Item {
            objectName: "formats.installFor"
            visible: !!root.info.installFor
            width: parent.width
            height: visible ? segments.height + 8 : 0
            Text { x: 20; anchors.verticalCenter: segments.verticalCenter; text: "Install for"; textFormat: Text.PlainText; font: F.ui(13); color: root.theme.ink2 }
            Item {
                id: segments
                anchors.right: parent.right
                anchors.rightMargin: 20
                width: segRow.width + 4
                height: segRow.height + 4
                SmoothRect { anchors.fill: parent; radius: 8; fill: root.theme.sunken; stroke: root.theme.line; strokeWidth: 1 }
                Row {
                    id: segRow
                    x: 2
                    y: 2
                    spacing: 2
                    Repeater {
                        model: [{ "scope": "user", "label": "Only me" }, { "scope": "system", "label": "All users" }]
                        PlainButton {
                            id: seg
                            required property var modelData
                            readonly property bool selected: root.info.scope === modelData.scope
                            height: 26
                            width: segText.implicitWidth + 20
                            text: modelData.label
                            onClicked: root.page.setScope(modelData.scope)
                            background: SmoothRect {
                                radius: 6
                                fill: seg.selected ? root.theme.surface : "transparent"
                                stroke: seg.selected ? root.theme.line2 : "transparent"
                                strokeWidth: 1
                            }
                            Text {
                                id: segText
                                anchors.centerIn: parent
                                text: seg.modelData.label
                                textFormat: Text.PlainText
                                font: F.ui(12.5, seg.selected ? 600 : 400)
                                color: root.theme.ink
                            }
                        }
                    }
                }
            }
        }
        Repeater {
            model: root.page ? root.page.formatRows : null
            Item {
                id: fr
                required property var row
                objectName: "formats.row." + row.id
                width: col.width
                height: 26 + 24 + 4
                Rectangle { x: 20; width: parent.width - 40; height: 1; color: root.theme.line }
                FormatBadge { x: 20; anchors.verticalCenter: parent.verticalCenter; theme: root.theme; text: fr.row.badge }
                Column {
                    x: 20 + 42 + 14
                    width: parent.width - x - 20 - 34 - 14 - (reveal.visible ? reveal.width + 14 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text { text: fr.row.title; textFormat: Text.PlainText; font: F.ui(14, 500); color: root.theme.ink }
                    Text {
                        width: parent.width
                        text: fr.row.detail
                        textFormat: Text.PlainText
                        font: F.ui(12)
                        color: root.theme.ink3
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                }
                PlainButton {
                    id: reveal
                    visible: fr.row.bundle.length > 0
                    anchors.right: toggle.left
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    text: "Show in Finder"
                    onClicked: root.page.reveal(fr.row.bundle)
                    background: Symbol { anchors.centerIn: parent; name: "magnifyingglass"; size: 11.5; color: root.theme.ink3 }
                    Tip { theme: root.theme; text: "Show in Finder"; visible: reveal.hovered }
                }
                QLToggle {
                    id: toggle
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                    checked: fr.row.on
                    enabled: fr.row.enabled
                    accessibleName: fr.row.title
                    onToggled: (on) => {
                        root.page.toggleFormat(fr.row.id, on)
                        checked = Qt.binding(() => fr.row.on)
                    }
                }
            }
        }
        Text {
            x: 20
            width: parent.width - 40
            topPadding: 6
            bottomPadding: 18
            text: root.info.footnote || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
            wrapMode: Text.Wrap
        }
    }
}
