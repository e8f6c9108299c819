.pragma library

// Readers of the login dialog's lists: connection-history and account-device
// entries as globalData hands them out, and the address field. Texts that may
// hold the entries' separators (user names, aliases, host and device names)
// arrive percent-encoded; a bracketed IPv6 address is one field.

function decode(text) {
    try {
        return decodeURIComponent(String(text))
    } catch (e) {
        return String(text)
    }
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
function splitAddress(text) {
    var t = String(text || "").trim()
    if (t.charAt(0) === "[") {
        var close = t.indexOf("]")
        if (close < 0)
            return { host: t.substring(1), port: "" }
        var rest = t.substring(close + 1)
        return { host: t.substring(1, close), port: rest.charAt(0) === ":" ? rest.substring(1) : "" }
    }
    var first = t.indexOf(":")
    if (first >= 0 && first === t.lastIndexOf(":"))
        return { host: t.substring(0, first), port: t.substring(first + 1) }
    return { host: t, port: "" }
}

// "[scheme://]user:password@address@alias@hostName@time"
function parseHistoryEntry(entry) {
    var parts = String(entry).split("@")
    if (parts.length < 5)
        return null
    var time = parts.pop(), hostName = parts.pop(), alias = parts.pop(), address = parts.pop()
    var credentials = parts.join("@")
    var scheme = ""
    var at = credentials.indexOf("://")
    if (at >= 0) {
        scheme = credentials.substring(0, at)
        credentials = credentials.substring(at + 3)
    }
    var colon = credentials.indexOf(":")
    var user = colon >= 0 ? credentials.substring(0, colon) : credentials
    var password = colon >= 0 ? credentials.substring(colon + 1) : ""
    var a = splitAddress(address)
    return { scheme: scheme, user: decode(user), password: password, host: a.host, port: a.port,
             alias: decode(alias), hostName: decode(hostName), time: Number(time) }
}

// "userID:deviceID:scheme@deviceName@address:user:password:alias@method@time"
function parseDeviceEntry(entry) {
    var parts = String(entry).split("@")
    if (parts.length < 5)
        return null
    var time = parts.pop(), method = parts.pop(), middle = parts.pop(), deviceName = parts.pop()
    var ids = parts.join("@").split(":")
    var fields = middle.split(":")
    if (fields.length < 4)
        return null
    var alias = fields.pop(), password = fields.pop(), user = fields.pop()
    var address = fields.join(":")
    var a = method === "cloud" ? { host: "", port: "" } : splitAddress(address === ":" ? "" : address)
    return { userID: ids[0] || "", deviceID: ids[1] || "", scheme: ids.slice(2).join(":"),
             deviceName: decode(deviceName), host: a.host, port: a.port, user: decode(user),
             password: decode(password), alias: decode(alias), method: method, time: Number(time) }
}
