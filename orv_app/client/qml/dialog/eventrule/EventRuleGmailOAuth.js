.pragma library
// The Gmail sign-in's addresses and the reading of the recording server's
// callback page. Stateless.

var callbackPath = "/cgi-bin/apps/personalSettings/oauth/oauth_cb.html";

// The recording server's callback page; the server finds the session it
// belongs to by its "sid" (the page keeps no other state).
function callbackUrl(origin, appId, sessionId) {
    return String(origin) + callbackPath + "?app_id=" + encodeURIComponent(appId)
           + "&sid=" + encodeURIComponent(sessionId);
}

function signInUrl(cloudUrl, origin, sessionId, appId, scope) {
    return String(cloudUrl) + "/oauth2/connect" + "?app_id=" + encodeURIComponent(appId)
           + "&provider=gmail" + "&scope=" + encodeURIComponent(scope)
           + "&cb=" + encodeURIComponent(callbackUrl(origin, appId, sessionId));
}

// True when `url` (its part before the first "?") is the callback page.
function isCallback(url) {
    var s = String(url);
    var q = s.indexOf("?");
    var path = q >= 0 ? s.substring(0, q) : s;
    return path.length >= 13 && path.substring(path.length - 13) === "oauth_cb.html";
}

function _decode(v) {
    try {
        return decodeURIComponent(v);
    } catch (e) {
        return v;
    }
}

// The outcome of the callback page's cookie text: {token, email} or {error}.
function readCookies(text) {
    var t = text === undefined || text === null ? "" : String(text);
    if (t.trim() === "")
        return { error: "Authentication failed: no cookies received." };
    var token = "", email = "";
    var parts = t.split(";");
    for (var i = 0; i < parts.length; ++i) {
        var eq = parts[i].indexOf("=");
        if (eq < 0)
            continue;
        var name = parts[i].substring(0, eq).trim();
        var value = _decode(parts[i].substring(eq + 1).trim());
        if (name === "oauth_token" || name === "mail_oauth_token")
            token = value;
        else if (name === "oauth_email" || name === "mail_oauth_email")
            email = value;
    }
    if (token !== "" && email !== "")
        return { token: token, email: email };
    return { error: "Authentication failed: incomplete credentials." };
}
