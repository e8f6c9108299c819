import QtQuick
import QtTest
import "qrc:/layout.js" as Layout
import "qrc:/xrandr.js" as Xrandr
import "qrc:/xml_utils.js" as XmlUtils

// The three shared script libraries: the grid-layout table, the screen-mode
// listing reader and the XML reply helpers.
TestCase {
    name: "Scripts"

    // Listing of a device with two connected outputs, the second primary, and
    // a disconnected one; rates with and without the "*" and "+" marks.
    readonly property string twoOutputs:
        "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 16384 x 16384\n" +
        "HDMI-1 connected 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm\n" +
        "   1920x1080     60.00 +  50.00    59.94*\n" +
        "   1280x720      60.00    50.00    59.94  \n" +
        "   1920x1080i    60.00    50.00  \n" +
        "HDMI-2 connected primary 3840x2160+1920+0 (normal left inverted right x axis y axis) 600mm x 340mm\n" +
        "   3840x2160     30.00*+  25.00    24.00    29.97    23.98  \n" +
        "   1920x1080     60.00    50.00    59.94    30.00  \n" +
        "   640x350       70.00  \n" +
        "DP-1 disconnected (normal left inverted right x axis y axis)\n"

    function init() { Layout.setFewerMode(true) }

    function test_layoutCounts_data() {
        return [
            { tag: "fewer", fewer: true, image: 8, noImage: 0 },
            { tag: "full", fewer: false, image: 22, noImage: 10 }
        ]
    }
    function test_layoutCounts(d) {
        Layout.setFewerMode(d.fewer)
        compare(Layout.getImageCount(), d.image)
        compare(Layout.getNoImageCount(), d.noImage)
        compare(Layout.getTotalImageCount(), 22)
        compare(Layout.getTotalNoImageCount(), 10)
    }

    function test_layoutEntries_data() {
        return [
            { tag: "0", index: 0, type: 0, cells: 1, cams: 1, src: "ic_1ch_layout.svg", text: "", name: "Single Channel" },
            { tag: "7", index: 7, type: 21, cells: 12, cams: 9, src: "ic_12ch_layout.svg", text: "", name: "12 Channels" },
            { tag: "21", index: 21, type: 20, cells: 10, cams: 7, src: "ic_10ch_layout.svg", text: "", name: "10 Channels" },
            { tag: "22", index: 22, type: 22, cells: 16, cams: 11, src: "", text: "4x4", name: "16 Channels" },
            { tag: "31", index: 31, type: 31, cells: 81, cams: 73, src: "", text: "9x9", name: "81 Channels" },
            { tag: "past end", index: 32, type: -1, cells: 0, cams: 0, src: "", text: "", name: "" },
            { tag: "negative", index: -1, type: -1, cells: 0, cams: 0, src: "", text: "", name: "" }
        ]
    }
    function test_layoutEntries(d) {
        compare(Layout.getType(d.index), d.type)
        compare(Layout.getCellCount(d.index), d.cells)
        compare(Layout.getAllowCameraCount(d.index), d.cams)
        compare(Layout.getSource(d.index), d.src)
        compare(Layout.getSourceText(d.index), d.text)
        compare(Layout.getName(d.index), d.name)
    }

    function test_layoutTableIsConsistent() {
        // Every type appears once, and its index leads back to it.
        var seen = {}
        for (var i = 0; i < 32; ++i) {
            var t = Layout.getType(i)
            verify(!seen[t], "type " + t + " twice")
            seen[t] = true
            compare(Layout.getIndexByType(t), i)
        }
        compare(Layout.getIndexByType(99), -1)
    }

    function test_layoutCountsByCameras_data() {
        return [
            { tag: "0", cams: 0, count: 0 },
            { tag: "1", cams: 1, count: 1 },
            { tag: "3", cams: 3, count: 7 },
            { tag: "6", cams: 6, count: 14 },
            { tag: "12", cams: 12, count: 22 },
            { tag: "81", cams: 81, count: 32 }
        ]
    }
    function test_layoutCountsByCameras(d) {
        compare(Layout.getAlllowLayoutCountByCameraCount(d.cams), d.count)
    }

    function test_primaryLayouts() {
        var primary = []
        for (var i = 0; i < 32; ++i) {
            if (Layout.isPrimaryLayout(i))
                primary.push(Layout.getCellCount(i))
        }
        // one per distinct cell count, in table order
        compare(primary, [1, 4, 6, 8, 9, 12, 2, 3, 10, 16, 20, 25, 30, 36, 42, 49, 56, 64, 81])
    }

    function validCellCounts(cams) {
        var cells = {}
        for (var i = 0; i < 32; ++i) {
            if (Layout.isLayoutValid(i, cams))
                cells[Layout.getCellCount(i)] = true
        }
        return Object.keys(cells).map(Number).sort(function (a, b) { return a - b })
    }

    function test_tourValidity_data() {
        return [
            { tag: "2 cameras", cams: 2, cells: [1], expandable: false },
            { tag: "8 cameras", cams: 8, cells: [1, 2, 3, 4], expandable: false },
            { tag: "9 cameras", cams: 9, cells: [1, 2, 3, 4, 6, 8], expandable: true },
            { tag: "4 cameras", cams: 4, cells: [1, 2, 3], expandable: false },
            { tag: "100 cameras", cams: 100, cells: [1, 2, 3, 4, 6, 8, 9, 10, 12, 16, 20, 25, 30, 36, 42, 49, 56, 64, 81], expandable: true }
        ]
    }
    function test_tourValidity(d) {
        compare(validCellCounts(d.cams), d.cells)
        compare(Layout.hasExpandableLayouts(d.cams), d.expandable)
    }

    function test_xrandrParse() {
        var outs = Xrandr.parse(twoOutputs, false)
        compare(outs.length, 3)
        compare(outs[0].name, "HDMI-1")
        compare(outs[0].connected, true)
        compare(outs[0].primary, false)
        compare(outs[0].index, 0)
        compare(outs[0].width, "1920")
        compare(outs[0].height, "1080")
        compare(outs[0].modes.length, 3)
        compare(outs[0].modes[1].name, "1280x720")
        compare(outs[0].modes[1].width, "1280")
        compare(outs[0].modes[1].height, "720")
        compare(outs[0].modes[1].rate, "60.00")
        compare(outs[0].modes[2].name, "1920x1080i")
        compare(outs[0].modes[2].height, "1080")
        compare(outs[0].native, 0)
        compare(outs[0].current, 0)
        compare(outs[1].name, "HDMI-2")
        compare(outs[1].primary, true)
        compare(outs[1].index, 1)
        compare(outs[1].modes.length, 3)
        compare(outs[1].native, 0)
        compare(outs[1].current, 0)
        compare(outs[2].name, "DP-1")
        compare(outs[2].connected, false)
        compare(outs[2].index, 2)
        compare(outs[2].modes.length, 0)
    }

    function test_xrandrMarksOnLaterModes() {
        var src = "VGA-1 connected primary 1024x768+0+0 (normal) 0mm x 0mm\n" +
                  "   1920x1080     60.00 +\n" +
                  "   1280x1024     75.02    60.02  \n" +
                  "   1024x768      75.03*   60.00  \n"
        var outs = Xrandr.parse(src, false)
        compare(outs[0].native, 0)
        compare(outs[0].current, 2)
        compare(Xrandr.parseCurrentMode(src), "1024x768@75.03")
        compare(Xrandr.parseNativeMode(src), "1920x1080@60.00")
    }

    function test_xrandrLowestRate() {
        var outs = Xrandr.parse(twoOutputs, true)
        compare(outs[0].modes[0].rate, "50.00")
        compare(outs[1].modes[0].rate, "23.98")
        compare(outs[1].modes[2].rate, "70.00")
    }

    function test_xrandrQueries_data() {
        var onlySecondary = "HDMI-1 connected 1920x1080+0+0 (normal) 0mm x 0mm\n   1920x1080     60.00*+\n"
        return [
            { tag: "two outputs", src: twoOutputs, cur: "HDMI-2", sec: "HDMI-1",
              mode: "1920x1080@59.94", native: "1920x1080@60.00" },
            { tag: "no primary", src: onlySecondary, cur: "", sec: "HDMI-1",
              mode: "1920x1080@60.00", native: "1920x1080@60.00" },
            { tag: "empty", src: "", cur: "", sec: "", mode: "", native: "" },
            { tag: "undefined", src: undefined, cur: "", sec: "", mode: "", native: "" },
            { tag: "only disconnected", src: "DP-1 disconnected primary (normal)\n", cur: "", sec: "",
              mode: "", native: "" }
        ]
    }
    function test_xrandrQueries(d) {
        compare(Xrandr.parseCurrentOutput(d.src), d.cur)
        compare(Xrandr.parseSecondaryOutput(d.src), d.sec)
        compare(Xrandr.parseCurrentMode(d.src), d.mode)
        compare(Xrandr.parseNativeMode(d.src), d.native)
    }

    function test_xmlStr_data() {
        return [
            { tag: "plain trimmed", xml: "<r><name>  cam 1 \n</name></r>", el: "name", out: "cam 1" },
            { tag: "cdata kept", xml: "<r><name><![CDATA[  a < b  ]]></name></r>", el: "name", out: "  a < b  " },
            { tag: "cdata with outer spaces", xml: "<r><name> <![CDATA[ x ]]> </name></r>", el: "name", out: " x " },
            { tag: "attributes", xml: "<r><code type=\"int\">42</code></r>", el: "code", out: "42" },
            { tag: "first of two", xml: "<a>1</a><a>2</a>", el: "a", out: "1" },
            { tag: "absent", xml: "<r><x>1</x></r>", el: "name", out: "" },
            { tag: "prefix of another tag", xml: "<names>n</names><name>m</name>", el: "name", out: "m" },
            { tag: "self-closing", xml: "<r><name/></r>", el: "name", out: "" },
            { tag: "dotted tag is literal", xml: "<axb>1</axb><a.b>2</a.b>", el: "a.b", out: "2" },
            { tag: "multi-line", xml: "<m>\n line1\n line2\n</m>", el: "m", out: "line1\n line2" },
            { tag: "null xml", xml: null, el: "m", out: "" }
        ]
    }
    function test_xmlStr(d) {
        compare(XmlUtils.xmlStr(d.xml, d.el), d.out)
    }

    function test_xmlInt_data() {
        return [
            { tag: "digits", xml: "<v>123</v>", out: 123 },
            { tag: "negative", xml: "<v>-7</v>", out: -7 },
            { tag: "spaces trimmed", xml: "<v> 8 </v>", out: 8 },
            { tag: "leading zero stays decimal", xml: "<v>010</v>", out: 10 },
            { tag: "digits then letter", xml: "<v>12a</v>", out: NaN },
            { tag: "hex", xml: "<v>0x1F</v>", out: NaN },
            { tag: "decimal point", xml: "<v>1.5</v>", out: NaN },
            { tag: "plus sign", xml: "<v>+4</v>", out: NaN },
            { tag: "empty", xml: "<v></v>", out: NaN },
            { tag: "absent", xml: "<w>1</w>", out: NaN }
        ]
    }
    function test_xmlInt(d) {
        var v = XmlUtils.xmlInt(d.xml, "v")
        if (isNaN(d.out))
            verify(isNaN(v), "expected NaN, got " + v)
        else
            compare(v, d.out)
    }

    function test_checkEmailFormat_data() {
        return [
            { tag: "plain", text: "user@example.com", ok: true },
            { tag: "dots, plus and percent", text: "first.last+tag%x@mail.example.co", ok: true },
            { tag: "six-letter top domain", text: "a@b.museum", ok: true },
            { tag: "words around the address", text: "mail me at user@example.com today", ok: false },
            { tag: "trailing blank", text: "user@example.com ", ok: false },
            { tag: "trailing line break", text: "user@example.com\n", ok: false },
            { tag: "leading text", text: "<user@example.com", ok: false },
            { tag: "host without dot", text: "user@localhost", ok: false },
            { tag: "one-letter top domain", text: "user@example.c", ok: false },
            { tag: "seven-letter top domain", text: "user@example.abcdefg", ok: false },
            { tag: "no user", text: "@example.com", ok: false },
            { tag: "two at signs", text: "a@b@example.com", ok: false },
            { tag: "empty", text: "", ok: false },
            { tag: "undefined", text: undefined, ok: false }
        ]
    }
    function test_checkEmailFormat(d) {
        compare(XmlUtils.checkEmailFormat(d.text), d.ok)
    }
}
