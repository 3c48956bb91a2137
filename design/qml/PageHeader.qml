import QtQuick
import QtQuick.Layouts
import Quellon.Design

// The page title and subtitle; trailing content (the default property)
// stands at the right, bottom-aligned with the subtitle.
RowLayout {
    id: root
    property Theme theme: Themes.fallback
    property string title
    property string subtitle
    default property alias trailing: trailingRow.data

    spacing: 8

    ColumnLayout {
        Layout.alignment: Qt.AlignBottom
        Layout.fillWidth: true
        spacing: 6
        Text {
            objectName: "pageHeader.title"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            font: F.display(44, 500)
            color: root.theme.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "pageHeader.subtitle"
            Layout.fillWidth: true
            text: root.subtitle
            textFormat: Text.PlainText
            font: F.ui(15)
            color: root.theme.ink2
            wrapMode: Text.Wrap
        }
    }
    Item {
        Layout.minimumWidth: 20
        Layout.preferredWidth: 20
    }
    Row {
        id: trailingRow
        Layout.alignment: Qt.AlignBottom | Qt.AlignRight
        spacing: 8
    }
}
