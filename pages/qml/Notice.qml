import QtQuick
import Quellon.Design
import Quellon.Pages

// An inline message box: an icon and the text on a tinted ground; only the
// tone "bad" has a look of its own.
Item {
    id: root
    property Theme theme: Themes.fallback
    property string text
    property string tone: "warn"
    readonly property var look: NoticeTone.look(tone)

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24

    SmoothRect {
        objectName: "notice.fill"
        anchors.fill: parent
        radius: 9
        fill: root.theme.color(root.look.fill)
    }
    Row {
        id: row
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10
        Symbol {
            id: icon
            objectName: "notice.icon"
            name: root.look.icon
            size: 15
            color: root.theme.color(root.look.iconColor)
        }
        Text {
            objectName: "notice.text"
            width: row.width - icon.width - row.spacing
            text: root.text
            textFormat: Text.PlainText
            font: F.ui(13)
            color: root.theme.ink2
            wrapMode: Text.Wrap
        }
    }
}
