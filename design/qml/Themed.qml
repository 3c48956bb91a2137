import QtQuick
import Quellon.Design

// A presentation root's palette: picks the light or dark theme by the colour
// scheme and hands it to each direct child that has a `theme` property;
// deeper components receive it from their parents as `theme: parent.theme`.
Item {
    id: root
    property bool darkScheme: false
    readonly property Theme theme: Themes.forScheme(darkScheme)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    function handDown() {
        for (let i = 0; i < holder.children.length; ++i) {
            const child = holder.children[i]
            if ("theme" in child) child.theme = root.theme
        }
    }
    onThemeChanged: handDown()

    Item {
        id: holder
        anchors.fill: parent
        onChildrenChanged: root.handDown()
    }
}
