import QtQuick

// A view's cell layout in miniature: one outlined block per cell at its
// column and row with its spans, on the view's rows by columns grid. Event
// and drop-template cells are not part of the saved layout and are left out.
// A view without cells shows `fallbackSource` instead; a grid beyond 16 rows
// or columns is too fine to draw and shows a "C" mark. Redrawn when the view
// reports a change of its cells, columns or rows.
Canvas {
    id: icon
    property var view: null
    property color lineColor: "#8d969e"
    property color cellColor: "#2b2f33"
    property real gap: 1
    // Shown while the view has no cell to draw.
    property url fallbackSource: ""
    // Cell types that are not drawn (event cells, drop-template cells).
    readonly property var skippedTypes: [20, 21]

    readonly property int maxGrid: 16
    property int drawnCells: 0
    readonly property bool tooFine: !!view && (view.cols > maxGrid || view.rows > maxGrid)
    readonly property bool showsFallback: !tooFine && drawnCells === 0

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

    function drawable(c) { return !!c && icon.skippedTypes.indexOf(c.type) < 0 }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var n = 0
        if (!view || view.cols <= 0 || view.rows <= 0 || tooFine) {
            drawnCells = 0
            return
        }
        var cw = width / view.cols
        var rh = height / view.rows
        var cells = view.cells || []
        ctx.fillStyle = icon.cellColor
        ctx.strokeStyle = icon.lineColor
        ctx.lineWidth = 1
        for (var i = 0; i < cells.length; ++i) {
            var c = cells[i]
            if (!drawable(c))
                continue
            var x = c.col * cw + icon.gap
            var y = c.row * rh + icon.gap
            var w = Math.max(1, (c.colSpan || 1) * cw - 2 * icon.gap)
            var h = Math.max(1, (c.rowSpan || 1) * rh - 2 * icon.gap)
            ctx.fillRect(x, y, w, h)
            ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1)
            ++n
        }
        drawnCells = n
    }

    Image {
        objectName: "viewLayoutIcon_fallback"
        anchors.fill: parent
        visible: icon.showsFallback && icon.fallbackSource != ""
        source: icon.fallbackSource
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectFit
    }
    Text {
        objectName: "viewLayoutIcon_fine"
        anchors.centerIn: parent
        visible: icon.tooFine
        text: "C"
        color: icon.lineColor
        font.pixelSize: Math.max(8, Math.round(icon.height * 0.7))
        font.bold: true
    }
}
