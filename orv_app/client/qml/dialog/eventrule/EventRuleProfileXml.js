.pragma library

// Flat reading of the saved-profile documents: the content of an element by
// name, of every element whose name matches a pattern, and of the children
// of a block. Only flat content is read; equal names are not nested.
// Text outside CDATA sections is unescaped (the five predefined entities and
// numeric character references, in one pass), text inside them is kept as
// written: a profile written with "&amp;" gives "&" back, not "&amp;".

function _codePoint(n) {
    if (!isFinite(n) || n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
        return null
    return String.fromCodePoint(n)
}

// Character data with its references replaced.
function unescapeText(text) {
    return String(text).replace(/&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);/g, function (all, ref) {
        switch (ref) {
        case "amp": return "&"
        case "lt": return "<"
        case "gt": return ">"
        case "quot": return "\""
        case "apos": return "'"
        }
        var c = ref.charAt(1) === "x" ? _codePoint(parseInt(ref.substring(2), 16)) : _codePoint(parseInt(ref.substring(1), 10))
        return c === null ? all : c
    })
}

// An element's content as text: a content that is one CDATA wrapper gives
// its inside as it is; otherwise references outside CDATA sections are
// replaced and the sections' insides kept.
function contentText(raw) {
    var s = String(raw === undefined || raw === null ? "" : raw)
    var trimmed = s.trim()
    var whole = /^<!\[CDATA\[([\s\S]*?)\]\]>$/.exec(trimmed)
    if (whole && trimmed.indexOf("]]>") === trimmed.length - 3)
        return whole[1]
    var out = ""
    var at = 0
    var re = /<!\[CDATA\[([\s\S]*?)\]\]>/g
    var m
    while ((m = re.exec(s)) !== null) {
        out += unescapeText(s.substring(at, m.index)) + m[1]
        at = m.index + m[0].length
    }
    return out + unescapeText(s.substring(at))
}

function _escapeName(name) {
    return String(name).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
}

// The raw content of the first element named `tag` (attributes allowed, up
// to the first matching closing tag); null when there is none.
function rawTagContent(xml, tag) {
    var s = String(xml === undefined || xml === null ? "" : xml)
    var name = _escapeName(tag)
    var re = new RegExp("<" + name + "(\\s[^>]*)?>([\\s\\S]*?)</" + name + "\\s*>")
    var m = re.exec(s)
    if (m)
        return m[2]
    var empty = new RegExp("<" + name + "(\\s[^>]*)?/>").exec(s)
    return empty ? "" : null
}

// The text of the first element named `tag`; "" when it is absent.
function xmlTagValue(xml, tag) {
    var raw = rawTagContent(xml, tag)
    return raw === null ? "" : contentText(raw)
}

// Whether an element named `tag` is present.
function hasTag(xml, tag) {
    return rawTagContent(xml, tag) !== null
}

// Every element whose name matches `pattern` (a RegExp or a regular
// expression text matched against the whole name) as {tag, value}.
function xmlTagValuesAll(xml, pattern) {
    var s = String(xml === undefined || xml === null ? "" : xml)
    var test = pattern instanceof RegExp ? pattern : new RegExp("^(?:" + pattern + ")$")
    var out = []
    var open = /<([A-Za-z_][\w.\-:]*)(\s[^>]*?)?(\/?)>/g
    var m
    while ((m = open.exec(s)) !== null) {
        if (!test.test(m[1]))
            continue
        if (m[3] === "/") {
            out.push({ tag: m[1], value: "" })
            continue
        }
        var from = m.index + m[0].length
        var close = new RegExp("</" + _escapeName(m[1]) + "\\s*>", "g")
        close.lastIndex = from
        var c = close.exec(s)
        if (!c)
            continue
        out.push({ tag: m[1], value: contentText(s.substring(from, c.index)) })
    }
    return out
}

// The children of the first element named `block` as a name-to-text map, in
// document order (a repeated name keeps its first value).
function childValues(xml, block) {
    var raw = rawTagContent(xml, block)
    var map = {}
    if (raw === null)
        return map
    var re = /<([A-Za-z_][\w.\-:]*)(\s[^>]*?)?(\/>|>([\s\S]*?)<\/\1\s*>)/g
    var m
    while ((m = re.exec(raw)) !== null) {
        if (map[m[1]] === undefined)
            map[m[1]] = m[3] === "/>" ? "" : contentText(m[4])
    }
    return map
}

// The ids id0, id1, ... below `count` inside the block `container` (or
// anywhere when the block is absent), empty ones skipped.
function indexedIds(xml, countTag, container) {
    var count = parseInt(xmlTagValue(xml, countTag), 10)
    if (!(count > 0))
        return []
    var scope = rawTagContent(xml, container)
    if (scope === null)
        scope = xml
    var out = []
    for (var i = 0; i < count && i < 4096; ++i) {
        var id = xmlTagValue(scope, "id" + i).trim()
        if (id !== "")
            out.push(id)
    }
    return out
}

// Base64 to text (UTF-8); throws on text that is not Base64.
function decodeBase64(b64) {
    var s = String(b64 === undefined || b64 === null ? "" : b64).replace(/\s+/g, "")
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(s) || s.length % 4 === 1)
        throw new Error("not Base64")
    var bytes = Qt.atob(s)
    try {
        return decodeURIComponent(escape(bytes))
    } catch (e) {
        return bytes   // not UTF-8: the bytes as Latin-1
    }
}
