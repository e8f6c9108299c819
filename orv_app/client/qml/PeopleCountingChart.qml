import QtQuick
import QtCharts

// The people-counting trend: one line per series over time.
ChartView {
    id: view
    objectName: "peopleCountingChartView"
    // One list of {x: ms, y} per series, and their names.
    property var lines: []
    property var names: []
    antialiasing: true
    backgroundColor: "#2b3035"
    legend.labelColor: "#e6e6e6"
    margins { left: 0; right: 0; top: 0; bottom: 0 }

    DateTimeAxis { id: timeAxis; format: "MM/dd hh:mm"; labelsColor: "#b0b0b0"; tickCount: 4 }
    ValueAxis { id: valueAxis; min: 0; labelsColor: "#b0b0b0"; labelFormat: "%d" }

    onLinesChanged: redraw()
    onNamesChanged: redraw()
    function redraw() {
        removeAllSeries()
        let first = Infinity, last = -Infinity, top = 1
        for (let s = 0; s < lines.length; ++s) {
            const line = createSeries(ChartView.SeriesTypeLine, names[s] !== undefined ? names[s] : String(s + 1),
                                      timeAxis, valueAxis)
            for (let i = 0; i < lines[s].length; ++i) {
                const p = lines[s][i]
                line.append(p.x, p.y)
                first = Math.min(first, p.x)
                last = Math.max(last, p.x)
                top = Math.max(top, p.y)
            }
        }
        if (first <= last) {
            timeAxis.min = new Date(first)
            timeAxis.max = new Date(last > first ? last : first + 3600000)
        }
        valueAxis.max = Math.ceil(top * 1.1)
    }
    // The points drawn, for the panel's tests.
    function pointCounts() {
        const out = []
        for (let i = 0; i < count; ++i)
            out.push(view.series(i).count)
        return out
    }
}
