import QtQuick
import QtTest
import "qrc:/component"

// The view layout miniature: cells drawn at their place with their spans,
// and drawn again when the view's columns change.
TestCase {
    id: tc
    name: "ViewLayoutIcon"
    when: windowShown
    width: 200
    height: 200

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }

    // Stands in for a view object: rows, cols, cells and the "updated" signal.
    QtObject {
        id: viewDouble
        property int rows: 2
        property int cols: 2
        property var cells: [{ col: 0, row: 0, colSpan: 2, rowSpan: 1 }, { col: 1, row: 1, colSpan: 1, rowSpan: 1 }]
        signal updated(bool notifyByServer)
    }
    Component {
        id: iconComponent
        ViewLayoutIcon { width: 100; height: 100; view: viewDouble; cellColor: "#ff0000"; lineColor: "#ff0000"; gap: 2 }
    }

    Component {
        id: fallbackComponent
        ViewLayoutIcon { width: 100; height: 100; view: viewDouble; fallbackSource: "qrc:/images/ic_eye_views.svg" }
    }

    function red(image, x, y) { return image.red(x, y) > 200 && image.green(x, y) < 50 }

    function test_cellsAndRedraw() {
        viewDouble.cols = 2
        viewDouble.cells = [{ col: 0, row: 0, colSpan: 2, rowSpan: 1 }, { col: 1, row: 1, colSpan: 1, rowSpan: 1 }]
        var icon = createTemporaryObject(iconComponent, stage)
        tryVerify(function() { return red(grabImage(icon), 25, 25) }, 3000)
        var image = grabImage(icon)
        verify(red(image, 25, 25), "the spanning cell's left half")
        verify(red(image, 75, 25), "the spanning cell's right half")
        verify(!red(image, 25, 75), "no cell at column 0, row 1")
        verify(red(image, 75, 75), "the cell at column 1, row 1")
        // Four columns: the cell at column 1 now covers x 25..50 only.
        viewDouble.cols = 4
        tryVerify(function() { return !red(grabImage(icon), 75, 75) }, 3000)
        image = grabImage(icon)
        verify(red(image, 37, 75))
        // A cell change reported with "updated" is drawn too.
        viewDouble.cells = [{ col: 3, row: 1, colSpan: 1, rowSpan: 1 }]
        viewDouble.updated(false)
        tryVerify(function() { return red(grabImage(icon), 87, 75) && !red(grabImage(icon), 37, 75) }, 3000)
    }

    // Event (20) and drop-template (21) cells are not drawn; with nothing left
    // the given icon stands in; beyond 16 rows or columns a "C" mark does.
    function test_skippedCellsFallbackAndFineGrids() {
        viewDouble.rows = 2
        viewDouble.cols = 2
        viewDouble.cells = [{ col: 0, row: 0, colSpan: 1, rowSpan: 1, type: 20 },
                            { col: 1, row: 1, colSpan: 1, rowSpan: 1, type: 1 }]
        var icon = createTemporaryObject(iconComponent, stage)
        tryVerify(function() { return red(grabImage(icon), 75, 75) }, 3000)
        verify(!red(grabImage(icon), 25, 25), "the event cell is left out")
        compare(icon.drawnCells, 1)

        var withFallback = createTemporaryObject(fallbackComponent, stage)
        var fallback = findChild(withFallback, "viewLayoutIcon_fallback")
        var fine = findChild(withFallback, "viewLayoutIcon_fine")
        tryCompare(withFallback, "drawnCells", 1)
        verify(!fallback.visible && !fine.visible)
        viewDouble.cells = [{ col: 0, row: 0, colSpan: 2, rowSpan: 2, type: 21 }]
        viewDouble.updated(false)
        tryVerify(function() { return fallback.visible }, 3000)
        compare(withFallback.drawnCells, 0)
        verify(String(fallback.source).indexOf("ic_eye_views.svg") >= 0)
        viewDouble.cells = [{ col: 0, row: 0, colSpan: 1, rowSpan: 1, type: 1 }]
        viewDouble.cols = 17
        tryVerify(function() { return fine.visible && !fallback.visible }, 3000)
        compare(fine.text, "C")
        viewDouble.cols = 16
        tryVerify(function() { return !fine.visible && withFallback.drawnCells === 1 }, 3000)
        viewDouble.cols = 2
    }
}
