import QtQuick
import QtQuick.Controls

// Scroll container with the client's scroll bars. Horizontal scrolling is off
// unless forceHideHScrollbar is false and the content is wider: by default the
// content width follows the viewport and the flickable moves vertically only.
ScrollView {
    id: view
    property bool forceShowVScrollbar: false
    property bool forceHideVScrollbar: false
    property bool forceHideHScrollbar: true
    clip: true
    contentWidth: forceHideHScrollbar ? availableWidth : -1
    ScrollBar.horizontal.policy: forceHideHScrollbar ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded
    ScrollBar.vertical.policy: forceHideVScrollbar ? ScrollBar.AlwaysOff
                               : (forceShowVScrollbar ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded)
    Component.onCompleted: {
        if (contentItem && contentItem.flickableDirection !== undefined && forceHideHScrollbar)
            contentItem.flickableDirection = Flickable.VerticalFlick
        if (contentItem && contentItem.boundsBehavior !== undefined)
            contentItem.boundsBehavior = Flickable.StopAtBounds
    }
}
