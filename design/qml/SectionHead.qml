import QtQuick
import QtQuick.Layouts
import Quellon.Design

// A section title row: title, optional sub text, and at the right a "more"
// link when both `more` and `action` are given. "" counts as no text.
RowLayout {
    id: root
    property Theme theme: Themes.fallback
    property string title
    property string sub
    property string more
    property var action: null
    readonly property bool hasLink: more.length > 0 && typeof action === "function"

    spacing: 12

    Text {
        Layout.alignment: Qt.AlignBaseline
        text: root.title
        textFormat: Text.PlainText
        font: F.display(30, 500)
        color: root.theme.ink
    }
    Text {
        Layout.alignment: Qt.AlignBaseline
        visible: root.sub.length > 0
        text: root.sub
        textFormat: Text.PlainText
        font: F.ui(14)
        color: root.theme.ink3
    }
    Item {
        Layout.fillWidth: true
    }
    MoreLink {
        objectName: "sectionHead.more"
        Layout.alignment: Qt.AlignBaseline
        visible: root.hasLink
        theme: root.theme
        text: root.more
        onClicked: root.action()
    }
}
