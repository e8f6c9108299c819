.pragma library

// Rules of the add-servers popup that need no screen: the host field, the
// probe and sign-in requests and how their replies read.

var defaultPort = "8080"
var defaultSecurePort = "443"
var defaultServerType = "ORV Surveillance"
var defaultOsType = "meros"
var centerType = "ORV Center"

// A typed URL ("https://[::1]:8443/...") splits into the secure flag, the
// bare host and the port (443 or 8080 when none is given); a bare "[...]"
// loses its brackets. Anything else is a host as typed: null.
function parseHostField(text) {
    var s = String(text === undefined || text === null ? "" : text)
    var m = /^(https?):\/\/(\[[^\]]*\]|[^:\/\[\]]+)(?::(\d+))?/i.exec(s)
    if (m) {
        var secure = m[1].toLowerCase() === "https"
        var host = m[2].charAt(0) === "[" ? m[2].substring(1, m[2].length - 1) : m[2]
        var port = m[3] !== undefined ? String(Number(m[3])) : (secure ? "443" : "8080")
        return { secure: secure, host: host, port: port }
    }
    var b = /^\[([^\]]*)\]$/.exec(s)
    if (b)
        return { secure: undefined, host: b[1], port: "" }
    return null
}

function validPort(text) {
    var s = String(text)
    if (!/^\d{1,5}$/.test(s))
        return false
    var n = Number(s)
    return n >= 1 && n <= 65535
}

// "http(s)://<host>:<port><path>", the host as the data service's formatter
// puts it into URLs (IPv6 in brackets).
function url(formatHost, secure, host, port, path) {
    return "http" + (secure ? "s" : "") + "://" + formatHost(host) + ":" + port + path
}

// Base64 of the password's UTF-8 bytes.
function base64(text) {
    var bytes = []
    var s = String(text)
    for (var i = 0; i < s.length; ++i) {
        var c = s.charCodeAt(i)
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.length) {
            var d = s.charCodeAt(i + 1)
            if (d >= 0xDC00 && d <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00)
                ++i
            }
        }
        if (c < 0x80)
            bytes.push(c)
        else if (c < 0x800)
            bytes.push(0xC0 | (c >> 6), 0x80 | (c & 63))
        else if (c < 0x10000)
            bytes.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63))
        else
            bytes.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63))
    }
    var abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    var out = ""
    for (var j = 0; j < bytes.length; j += 3) {
        var n = (bytes[j] << 16) | ((bytes[j + 1] || 0) << 8) | (bytes[j + 2] || 0)
        out += abc.charAt((n >> 18) & 63) + abc.charAt((n >> 12) & 63)
        out += j + 1 < bytes.length ? abc.charAt((n >> 6) & 63) : "="
        out += j + 2 < bytes.length ? abc.charAt(n & 63) : "="
    }
    return out
}

function form(fields) {
    var parts = []
    for (var i = 0; i < fields.length; ++i)
        parts.push(fields[i][0] + "=" + fields[i][1])
    return parts.join("&")
}

// The sign-in request of a service: {path, contentType, body}.
function centerTokenRequest(user, password, clientId, clientSecret) {
    return { path: "/orvcenter/auth/token", contentType: "application/x-www-form-urlencoded",
             body: form([["grant_type", "password"], ["username", encodeURIComponent(user)],
                         ["password", encodeURIComponent(base64(password))],
                         ["client_id", encodeURIComponent(clientId)],
                         ["client_secret", encodeURIComponent(clientSecret)]]) }
}
function darosTokenRequest(user, password) {
    return { path: "/daros/oauth/v2/token", contentType: "application/json",
             body: JSON.stringify({ grant_type: "password", username: user, password: base64(password) }) }
}
function authLoginRequest(user, password) {
    return { path: "/cgi-bin/authLogin.cgi", contentType: "application/x-www-form-urlencoded",
             body: form([["user", encodeURIComponent(user)], ["serviceKey", "1"],
                         ["pwd", encodeURIComponent(base64(password))]]) }
}
function accountLoginRequest(accessToken, userID) {
    return { path: "/cgi-bin/authLogin.cgi", contentType: "application/x-www-form-urlencoded",
             body: form([["serviceKey", "1"], ["force_to_check_2sv", "1"], ["remme", "1"],
                         ["zid_access_token", encodeURIComponent(accessToken)],
                         ["zid_user_id", encodeURIComponent(userID)]]) }
}

function parseJson(text) {
    try {
        var v = JSON.parse(text)
        return v !== null && typeof v === "object" ? v : null
    } catch (e) {
        return null
    }
}

// A probe's 200 reply: null when it is no entry document with error_code 0;
// else {securePort, forceSecure, service (null unless os, fw_display_name
// and server_name are there)}.
function readProbe(text, isCenterProbe) {
    var doc = parseJson(text)
    if (!doc || Number(doc.error_code) !== 0 || doc.error_code === undefined)
        return null
    var out = { securePort: doc.https_port !== undefined && validPort(doc.https_port) ? String(Number(doc.https_port)) : "443",
                forceSecure: Number(doc.force_ssl) === 1, service: null }
    if (doc.os !== undefined && doc.fw_display_name !== undefined && doc.server_name !== undefined)
        out.service = { os: String(doc.os), displayName: String(doc.fw_display_name),
                        serverName: String(doc.server_name),
                        fwWebUiPrefix: isCenterProbe ? "orvcenter" : String(doc.fw_web_ui_prefix || ""),
                        fwBuildDate: String(doc.fw_build_date || ""), fwVersion: String(doc.fw_version || ""),
                        serverModel: String(doc.model || doc.server_model || "") }
    return out
}

// Outcome of a token reply (Center and Daros): {ok, message}.
function readTokenReply(text) {
    var doc = parseJson(text)
    if (!doc)
        return { ok: false, message: "unexpected" }
    if (doc.access_token !== undefined && String(doc.access_token) !== "")
        return { ok: true, message: "" }
    var desc = String(doc.error_description || "")
    if (doc.error === "invalid_grant" || desc === "invalid username or password" || desc === "Invalid credentials given.")
        return { ok: false, message: "password" }
    return { ok: false, message: "unexpected" }
}

// One element of the authLogin.cgi reply, CDATA or plain text; "" when absent.
function xmlField(text, name) {
    var m = new RegExp("<" + name + ">\\s*(?:<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>|([^<]*))\\s*</" + name + ">").exec(String(text))
    if (!m)
        return ""
    return (m[1] !== undefined ? m[1] : m[2]).trim()
}

// {ok, accessTokenRet (text, "" when absent)}.
function readAuthLogin(text) {
    var passed = xmlField(text, "authPassed")
    var ok = passed === "1" || (passed === "0" && (xmlField(text, "need_2sv") === "1"
                                                  || xmlField(text, "need_2_step_verification") === "1"))
    return { ok: ok, accessTokenRet: xmlField(text, "access_token_ret") }
}

// The account login's message key by "access_token_ret".
function accountLoginMessageKey(ret) {
    switch (String(ret)) {
    case "-12": return "notBound"
    case "-14": return "disabled"
    case "-13": return "need2sv"
    case "-4": return "noInternet"
    case "-3": return "expired"
    default: return "other"
    }
}

// The service of `services` to take for an account device of `knownType`;
// -1 when none matches.
function matchingService(services, knownType) {
    for (var i = 0; i < services.length; ++i)
        if (services[i].displayName === knownType)
            return i
    return -1
}
