.pragma library
// What the face-profile dialogs and their host share: one profile command
// posted as the AI command envelope to the channel's server, logged to that
// server's network log, and the face objects of a server's profile as the
// dialogs keep them.

var endpoint = "/open_ai/orv_ai_cgi/iva/cmd"

// Posts {cmd, subject_name, method, body}; `done(ok, reply)` runs once: ok
// when the answer is HTTP 200 with a JSON object (its error_code is the
// caller's).
function post(dataService, channelId, subject, cmd, method, body, done) {
    var envelope = JSON.stringify({ cmd: cmd, subject_name: subject, method: method, body: body || {} })
    var url = dataService.formatUrlWithChannelID(channelId, endpoint, "")
    var xhr = new XMLHttpRequest()
    dataService.writeNetworkLogByChannelID(channelId, "[SEND] " + endpoint + " " + method + " " + cmd + "\r" + envelope)
    xhr.onreadystatechange = function () {
        if (xhr.readyState !== XMLHttpRequest.DONE)
            return
        var text = xhr.responseText || ""
        dataService.writeNetworkLogByChannelID(channelId, "[RECV] " + endpoint + " " + method + " " + cmd
                                               + " HTTP=" + xhr.status + "\r" + text.substring(0, 4096))
        var reply = null
        try {
            reply = JSON.parse(text)
        } catch (e) {
            reply = null
        }
        var ok = xhr.status === 200 && reply !== null && typeof reply === "object" && !Array.isArray(reply)
        done(ok, ok ? reply : {})
    }
    xhr.open("POST", url)
    xhr.setRequestHeader("Content-Type", "application/json;charset=UTF-8")
    xhr.send(envelope)
}

// A server's face objects without "local_path": a server must not make the
// client read (and upload elsewhere) a file of the operator's machine.
function serverFaces(faces) {
    var out = []
    for (var i = 0; i < (faces || []).length; ++i) {
        var f = faces[i]
        if (!f || typeof f !== "object")
            continue
        var copy = {}
        for (var k in f) {
            if (k !== "local_path")
                copy[k] = f[k]
        }
        out.push(copy)
    }
    return out
}

// The photo query of one face of a profile, every value encoded.
function photoUrl(dataService, channelId, subject, profileId, faceId) {
    return dataService.formatUrlWithChannelID(channelId, endpoint,
                                              "act=get_profile_image&profile_id=" + encodeURIComponent(profileId)
                                              + "&sub_name=" + encodeURIComponent(subject)
                                              + "&face_id=" + encodeURIComponent(faceId))
}

function ageText(age) {
    switch (Number(age)) {
    case 5: return "0-13"
    case 15: return "14-19"
    case 30: return "20-44"
    case 50: return "45-64"
    case 70: return ">65"
    }
    return Number(age) > 0 ? String(age) : "--"
}

function imageSuffixAccepted(path) {
    return /\.(jpg|jpeg|png|bmp|webp)$/i.test(String(path))
}

// Longer side at most twice the shorter.
function ratioAccepted(w, h) {
    return w > 0 && h > 0 && Math.max(w, h) <= 2 * Math.min(w, h)
}

// Every byte but the unreserved characters of RFC 3986 percent-encoded, for
// an id or a filter inside a command path or query.
function encode(text) {
    return encodeURIComponent(String(text)).replace(/[!'()*]/g, function (c) {
        return "%" + c.charCodeAt(0).toString(16).toUpperCase()
    })
}
