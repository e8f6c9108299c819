import QtQuick
import QtQuick.Controls

// Grid view with the client's vertical scroll bar; no horizontal scrolling.
GridView {
    id: view
    property bool forceShowVScrollbar: false
    property bool forceHideVScrollbar: false
    property bool forceHideHScrollbar: true
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {
        policy: view.forceHideVScrollbar ? ScrollBar.AlwaysOff
                : (view.forceShowVScrollbar ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded)
    }
}
