import QtQuick

// The window's page scroller as seen from inside a page: where an item sits
// in its content, and scrolling an item into view. With `followFocus` the
// control that the keyboard moves the focus to inside `page` is scrolled
// into view, so Tab never leaves the user looking at something else.
Item {
    id: root
    property Item page: parent
    property bool followFocus: false
    // The nearest scroller around the page, or none (a page drawn on its own).
    readonly property Item scroller: scrollerAbove(page)

    function scrollerAbove(item) {
        for (let p = item; p; p = p.parent)
            if (p.contentY !== undefined && p.contentItem !== undefined && p.contentHeight !== undefined) return p
        return null
    }
    // Reads every parent's y on the way, so a binding over it follows the layout.
    function offsetOf(item) {
        let y = 0
        for (let p = item; p && scroller && p !== scroller.contentItem; p = p.parent) y += p.y
        return y
    }
    function contains(item) {
        for (let p = item; p; p = p.parent)
            if (p === page) return true
        return false
    }
    function reveal(item) {
        if (!scroller || !item) return
        const top = offsetOf(item)
        let y = scroller.contentY
        if (top + item.height > y + scroller.height) y = top + item.height - scroller.height
        if (top < y) y = top
        scroller.contentY = Math.max(0, Math.min(y, scroller.contentHeight - scroller.height))
    }

    Connections {
        target: root.followFocus ? root.page.Window.window : null
        function onActiveFocusItemChanged() {
            const item = root.page.Window.window.activeFocusItem
            // A click shows what it clicked already; only the keyboard moves the page.
            if (item && item.focusReason === Qt.MouseFocusReason) return
            if (root.contains(item)) root.reveal(item)
        }
    }
}
