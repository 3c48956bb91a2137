import QtQuick
import Quellon.Design

// A page that is not built yet: its title, in the page's place.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    property string title
    implicitWidth: 600
    implicitHeight: heading.implicitHeight

    PageHeader {
        id: heading
        theme: root.theme
        width: parent.width
        title: root.title
    }
}
