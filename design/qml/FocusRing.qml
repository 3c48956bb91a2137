import QtQuick
import Quellon.Design

// Where the keyboard focus is: a brass ring just outside a control, shown
// only while the focus came from the keyboard (Tab, Backtab, a shortcut),
// never after a click. It sits inside what it rings and follows its shape
// at a 2-pixel distance; the colour comes from the given theme or else from
// the nearest item above that carries one.
SmoothRect {
    id: ring
    property Theme theme: null
    // The control whose focus it shows (a Quick Controls control).
    property Item control: parent
    // The ringed shape's corner radius, or a capsule.
    property real controlRadius: 7
    property bool controlCapsule: false
    // How far outside the shape the ring's outer edge lies (0: on the shape).
    property real reach: 4
    readonly property var look: theme ? theme : (visible ? nearestTheme() : null)

    function nearestTheme() {
        for (let item = ring.parent; item; item = item.parent) {
            const t = item.theme
            if (t && t.brass !== undefined) return t
        }
        return Themes.fallback
    }

    objectName: "focusRing"
    visible: control !== null && control.visualFocus === true
    x: -reach
    y: -reach
    width: parent ? parent.width + 2 * reach : 0
    height: parent ? parent.height + 2 * reach : 0
    z: 100
    capsule: controlCapsule
    radius: controlRadius + reach
    fill: "transparent"
    stroke: look ? look.brass : "transparent"
    strokeWidth: 2
}
