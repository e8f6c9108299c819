import QtQuick

// A view's cell layout in miniature: one outlined block per cell at its
// column and row with its spans, on the view's rows by columns grid. Redrawn
// when the view reports a change of its cells, columns or rows.
Canvas {
    id: icon
    property var view: null
    property color lineColor: "#8d969e"
    property color cellColor: "#2b2f33"
    property real gap: 1

    implicitWidth: 32
    implicitHeight: 24

    Connections {
        target: icon.view
        ignoreUnknownSignals: true
        function onUpdated() { icon.requestPaint() }
        function onColsChanged() { icon.requestPaint() }
        function onRowsChanged() { icon.requestPaint() }
    }
    onViewChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        if (!view || view.cols <= 0 || view.rows <= 0)
            return
        var cw = width / view.cols
        var rh = height / view.rows
        var cells = view.cells || []
        ctx.fillStyle = icon.cellColor
        ctx.strokeStyle = icon.lineColor
        ctx.lineWidth = 1
        for (var i = 0; i < cells.length; ++i) {
            var c = cells[i]
            if (!c)
                continue
            var x = c.col * cw + icon.gap
            var y = c.row * rh + icon.gap
            var w = Math.max(1, (c.colSpan || 1) * cw - 2 * icon.gap)
            var h = Math.max(1, (c.rowSpan || 1) * rh - 2 * icon.gap)
            ctx.fillRect(x, y, w, h)
            ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1)
        }
    }
}
