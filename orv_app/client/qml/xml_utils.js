.pragma library
// Small readers for the XML replies of the servers. Tag names come from the
// callers' own code, never from a reply; they are escaped all the same so that
// a name with dots or dashes matches literally.

function escapeRegExp(text) {
    return String(text).replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function xmlStr(xml, tag) {
    if (xml === undefined || xml === null || !tag)
        return "";
    var t = escapeRegExp(tag);
    var re = new RegExp("<" + t + "(?:\\s[^>]*)?(?:/>|>([\\s\\S]*?)</" + t + "\\s*>)");
    var m = re.exec(String(xml));
    if (!m || m[1] === undefined)
        return "";
    var cdata = /^\s*<!\[CDATA\[([\s\S]*?)\]\]>\s*$/.exec(m[1]);
    if (cdata)
        return cdata[1];
    return m[1].trim();
}

function xmlInt(xml, tag) {
    var s = xmlStr(xml, tag);
    if (!/^-?\d+$/.test(s))
        return NaN;
    return parseInt(s, 10);
}

// The whole text must be one address: an address with other words around it
// is not an address the servers can send mail to.
var emailPattern = /^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}$/;

function checkEmailFormat(strEmail) {
    var ok = emailPattern.test(strEmail === undefined || strEmail === null ? "" : String(strEmail));
    console.debug("checkEmailFormat:", ok);
    return ok;
}
