import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A pop-up picker: the current choice and a chevron on a sunken field; the
// list opens in the window. Every label is plain text.
T.ComboBox {
    id: control
    property Theme theme: Themes.fallback

    implicitWidth: Math.max(120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 30
    leftPadding: 11
    rightPadding: 30
    opacity: enabled ? 1 : 0.45
    Accessible.name: displayText

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: F.ui(13.5, 500)
        color: control.theme.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Symbol {
        x: control.width - width - 9
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        size: 10
        weight: "semibold"
        color: control.theme.ink2
    }
    FocusRing {
        theme: control.theme
        controlRadius: 7
    }
    background: SmoothRect {
        radius: 7
        fill: control.theme.sunken
        stroke: control.visualFocus ? control.theme.brassLine : control.theme.line2
        strokeWidth: 1
    }
    delegate: MenuEntry {
        required property int index
        required property var modelData
        required property var model
        width: ListView.view ? ListView.view.width : implicitWidth
        theme: control.theme
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
        highlighted: control.highlightedIndex === index
    }
    popup: T.Popup {
        y: control.height + 4
        width: Math.max(control.width, 160)
        // Kept inside the window: a picker near the right edge opens leftwards.
        margins: 8
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Card {
            theme: control.theme
            radius: 9
        }
    }
}
