.pragma library
// Network-log lines of the camera pages with the camera, remote and scan
// credentials masked: query keys and form fields that carry a password (also
// inside the percent-encoded connection list) and the session keys.

var secretKey = /([?&])((?:ipcam_|remote_|admin_|guest_)?passw(?:or)?d|passwd|password|sid|zsauth_token)=([^&\s]*)/gi;
// "password":"..." in a JSON list, plain or percent-encoded once or twice.
// An escaped quotation mark inside the value does not end it.
var jsonSecret = /(%2522|%22|")(password|remote_password)(%2522|%22|")(%253A|%3A|:)(%2522|%22|")((?:%255C%2522|%5C%22|\\"|[^"])*?)(%2522|%22|")/gi;

function mask(text) {
    var s = String(text === undefined || text === null ? "" : text);
    s = s.replace(secretKey, function(all, lead, key) { return lead + key + "=***"; });
    return s.replace(jsonSecret, function(all, q1, key, q2, colon, q3, value, q4) {
        return q1 + key + q2 + colon + q3 + "***" + q4;
    });
}

function write(dataService, text) {
    dataService.writeNetworkLog("", mask(text));
}
