.pragma library
// Closing the on-screen keyboard that the main window publishes as
// globalData.virtualKeyboard (null when the device has none).

function closeVirtualKeyboard(kb) {
    if (!kb || !kb.visible)
        return
    if (typeof kb.close === "function")
        kb.close()
    else
        kb.visible = false
}
