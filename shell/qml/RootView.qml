import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Shell

// The window's content: sidebar, top bar, hairlines, the page of the
// current route in its padded, centred page area, the toast and the sheets.
Item {
    id: root
    property var bridge
    property bool darkScheme: false
    readonly property Theme theme: Themes.forScheme(darkScheme)
    readonly property alias chrome: chrome
    readonly property alias page: loader.item
    readonly property alias scroller: scroller
    property string shownKey: ""

    Chrome {
        id: chrome
        objectName: "chrome"
        bridge: root.bridge
        onChanged: root.followRoute()
    }

    function followRoute() {
        const key = chrome.routeKey + (chrome.unknownProduct ? "?" : "")
        if (key === shownKey) return
        shownKey = key
        loader.source = ""
        loader.sourceComponent = undefined
        scroller.contentY = 0
        if (chrome.unknownProduct) {
            loader.sourceComponent = unknownProduct
            return
        }
        const props = { bridge: root.bridge, theme: root.theme }
        if (chrome.pageBuilt) {
            if (chrome.productId !== "") props.productId = chrome.productId
            loader.setSource(chrome.pageUrl, props)
        } else {
            props.title = chrome.pageTitle
            loader.setSource(chrome.pageUrlOf("PlaceholderPage"), props)
        }
    }
    Component.onCompleted: followRoute()

    // Tab to a control below or above the visible part of the page scrolls it into view.
    function revealFocus() {
        const focused = root.Window.window ? root.Window.window.activeFocusItem : null
        let inPage = false
        for (let i = focused; i && !inPage; i = i.parent) inPage = i === pageBox
        if (!inPage) return
        const r = focused.mapToItem(pageBox, 0, 0, focused.width, focused.height)
        const room = 24
        if (r.y < scroller.contentY)
            scroller.contentY = Math.max(0, r.y - room)
        else if (r.y + r.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height, r.y + r.height - scroller.height + room))
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.revealFocus() }
    }

    Rectangle {
        anchors.fill: parent
        color: root.theme.win
    }

    Sidebar {
        id: sidebar
        objectName: "root.sidebar"
        width: 240
        height: parent.height
        theme: root.theme
        chrome: chrome
    }
    Rectangle {
        objectName: "root.sidebarRule"
        x: sidebar.width
        width: 1
        height: parent.height
        color: root.theme.line
    }

    Item {
        id: column
        x: sidebar.width + 1
        width: parent.width - x
        height: parent.height

        TopBar {
            id: topBar
            objectName: "root.topBar"
            width: parent.width
            theme: root.theme
            chrome: chrome
        }
        Rectangle {
            objectName: "root.topRule"
            y: topBar.height
            width: parent.width
            height: 1
            color: root.theme.line
        }

        Item {
            id: pageArea
            objectName: "root.pageArea"
            y: topBar.height + 1
            width: parent.width
            height: parent.height - y

            Flickable {
                id: scroller
                anchors.fill: parent
                contentWidth: width
                contentHeight: pageBox.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                T.ScrollBar.vertical: QLScrollBar { policy: T.ScrollBar.AsNeeded }

                Item {
                    id: pageBox
                    readonly property real block: Math.min(scroller.width, 1240)
                    width: scroller.width
                    height: (loader.item ? loader.item.height : 0) + 26 + 40

                    Loader {
                        id: loader
                        objectName: "root.page"
                        x: (pageBox.width - pageBox.block) / 2 + 34
                        y: 26
                        width: pageBox.block - 68
                        onLoaded: item.width = Qt.binding(() => loader.width)
                    }
                }
            }

            ToastView {
                id: toast
                objectName: "root.toast"
                theme: root.theme
                anchors.horizontalCenter: parent.horizontalCenter
                maxWidth: parent.width - 44
                property bool shown: chrome.toast !== ""
                // The last text stays while the toast leaves.
                property string last
                text: chrome.toast !== "" ? chrome.toast : last
                property real lift: shown ? 0 : 1
                y: parent.height - 22 - height + lift * (22 + height)
                opacity: 1 - lift
                visible: opacity > 0
                Behavior on lift { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                Connections {
                    target: chrome
                    function onChanged() { if (chrome.toast !== "") toast.last = chrome.toast }
                }
            }
        }
    }

    // The mouse's back and forward buttons move through the history; other
    // buttons pass through to what lies below.
    MouseArea {
        objectName: "root.historyButtons"
        anchors.fill: parent
        z: 10
        acceptedButtons: Qt.BackButton | Qt.ForwardButton
        onPressed: (mouse) => {
            if (mouse.button === Qt.BackButton) chrome.goBack()
            else chrome.goForward()
        }
    }

    Binding {
        target: loader.item
        property: "theme"
        value: root.theme
        when: loader.item !== null && loader.status === Loader.Ready
    }

    Component {
        id: unknownProduct
        QLText {
            theme: root.theme
            text: "Unknown product"
        }
    }

    Sheet {
        id: signInSheet
        objectName: "root.signInSheet"
        theme: root.theme
        visible: chrome.showSignIn
        onClosed: chrome.dismissSignIn()
        contentItem: Loader {
            active: signInSheet.visible && chrome.pageExists("SignInSheet")
            source: active ? chrome.pageUrlOf("SignInSheet") : ""
            onLoaded: { item.bridge = root.bridge; item.theme = Qt.binding(() => root.theme) }
        }
    }
    Sheet {
        id: removalSheet
        objectName: "root.removalSheet"
        theme: root.theme
        visible: chrome.removalId !== ""
        onClosed: chrome.dismissRemoval()
        contentItem: Loader {
            // Built afresh for each request.
            property string request: chrome.removalId
            active: removalSheet.visible && chrome.pageExists("RemovalSheet")
            onRequestChanged: if (active) { active = false; active = Qt.binding(() => removalSheet.visible && chrome.pageExists("RemovalSheet")) }
            source: active ? chrome.pageUrlOf("RemovalSheet") : ""
            onLoaded: { item.bridge = root.bridge; item.theme = Qt.binding(() => root.theme) }
        }
    }
}
