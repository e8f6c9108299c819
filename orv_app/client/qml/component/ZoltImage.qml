import QtQuick

// Image that keeps its aspect ratio; smoothing only on macOS, where icons are
// scaled by the backing store.
Image {
    fillMode: Image.PreserveAspectFit
    smooth: globalData.isMacOS
    mipmap: false
}
