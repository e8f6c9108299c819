.pragma library
// Grid layouts offered when a view or a sequential tour is laid out. The
// position in the table is the layout index every screen stores; never reorder.

// [type, cells, cameras allowed, picture or text]
var layouts = [
    [0, 1, 1, "ic_1ch_layout.svg"],
    [7, 4, 3, "ic_4ch_layout.svg"],
    [8, 6, 4, "ic_6ch_1_layout.svg"],
    [13, 6, 5, "ic_6ch_6_layout.svg"],
    [14, 8, 5, "ic_8ch_1_layout.svg"],
    [15, 8, 5, "ic_8ch_2_layout.svg"],
    [19, 9, 7, "ic_9ch_layout.svg"],
    [21, 12, 9, "ic_12ch_layout.svg"],
    [1, 2, 2, "ic_2ch_1_layout.svg"],
    [2, 2, 2, "ic_2ch_2_layout.svg"],
    [3, 3, 2, "ic_3ch_1_layout.svg"],
    [4, 3, 2, "ic_3ch_2_layout.svg"],
    [5, 3, 2, "ic_3ch_3_layout.svg"],
    [6, 3, 2, "ic_3ch_4_layout.svg"],
    [9, 6, 4, "ic_6ch_2_layout.svg"],
    [10, 6, 5, "ic_6ch_3_layout.svg"],
    [11, 6, 5, "ic_6ch_4_layout.svg"],
    [12, 6, 5, "ic_6ch_5_layout.svg"],
    [16, 8, 5, "ic_8ch_3_layout.svg"],
    [17, 8, 5, "ic_8ch_4_layout.svg"],
    [18, 8, 5, "ic_8ch_5_layout.svg"],
    [20, 10, 7, "ic_10ch_layout.svg"],
    [22, 16, 11, "4x4"],
    [23, 20, 17, "4x5"],
    [24, 25, 21, "5x5"],
    [25, 30, 26, "5x6"],
    [26, 36, 31, "6x6"],
    [27, 42, 37, "6x7"],
    [28, 49, 43, "7x7"],
    [29, 56, 50, "7x8"],
    [30, 64, 57, "8x8"],
    [31, 81, 73, "9x9"]
];

var totalImageCount = 22;
var totalNoImageCount = 10;
var fewerImageCount = 8;
var fewerMode = true;

function inRange(index) {
    return typeof index === "number" && index >= 0 && index < layouts.length && Math.floor(index) === index;
}

function getImageCount() { return fewerMode ? fewerImageCount : totalImageCount; }
function getTotalImageCount() { return totalImageCount; }
function getNoImageCount() { return fewerMode ? 0 : totalNoImageCount; }
function getTotalNoImageCount() { return totalNoImageCount; }
function setFewerMode(mode) { fewerMode = !!mode; }

function getType(index) { return inRange(index) ? layouts[index][0] : -1; }
function getCellCount(index) { return inRange(index) ? layouts[index][1] : 0; }
function getAllowCameraCount(index) { return inRange(index) ? layouts[index][2] : 0; }

function getName(index) {
    if (!inRange(index))
        return "";
    var cells = layouts[index][1];
    if (cells === 1)
        return qsTranslate("layout", "Single Channel");
    return cells + " " + qsTranslate("layout", "Channels");
}

function getSource(index) {
    return (inRange(index) && index < totalImageCount) ? layouts[index][3] : "";
}

function getSourceText(index) {
    return (inRange(index) && index >= totalImageCount) ? layouts[index][3] : "";
}

function getIndexByType(type) {
    for (var i = 0; i < layouts.length; ++i) {
        if (layouts[i][0] === type)
            return i;
    }
    return -1;
}

function getAlllowLayoutCountByCameraCount(cameraCount) {
    var n = 0;
    for (var i = 0; i < layouts.length; ++i) {
        if (layouts[i][1] <= cameraCount)
            ++n;
    }
    return n;
}

function isPrimaryLayout(index) {
    if (!inRange(index))
        return false;
    for (var i = 0; i < index; ++i) {
        if (layouts[i][1] === layouts[index][1])
            return false;
    }
    return true;
}

// A tour needs at least two pages, and small camera sets stay on small grids.
function isLayoutValid(index, cameraCount) {
    if (!inRange(index))
        return false;
    var cells = layouts[index][1];
    if (cells >= cameraCount)
        return false;
    if (cameraCount < 9 && cells > 4)
        return false;
    return true;
}

function hasExpandableLayouts(cameraCount) {
    var n = 0;
    for (var i = 0; i < layouts.length; ++i) {
        if (isLayoutValid(i, cameraCount))
            ++n;
    }
    return n > 8;
}
