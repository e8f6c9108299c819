import QtQuick
import QtTest
import "qrc:/dialog/eventrule/EventRuleEmailCheck.js" as Check
import "qrc:/dialog/eventrule/EventRuleGmailOAuth.js" as OAuth
import "qrc:/dialog/eventrule/SmsCountryCodes.js" as CountryCodes

// The action forms' libraries: the mail form's address, host and port checks
// and receiver rows, the Gmail sign-in's addresses and cookie reading, and
// the SMS country-code table.
TestCase {
    name: "EventRuleActionFormChecks"

    function test_checks_data() {
        return [
            { tag: "single label", fn: "isSmtpServer", text: "mail", ok: true },
            { tag: "dotted name", fn: "isSmtpServer", text: "smtp.example.com", ok: true },
            { tag: "label ends in a hyphen", fn: "isSmtpServer", text: "smtp-.example.com", ok: false },
            { tag: "label starts with a hyphen", fn: "isSmtpServer", text: "-smtp.example.com", ok: false },
            { tag: "empty label", fn: "isSmtpServer", text: "a..b", ok: false },
            { tag: "blank", fn: "isSmtpServer", text: "  ", ok: false },
            { tag: "64-character label", fn: "isSmtpServer", text: "a".repeat(64) + ".org", ok: false },
            { tag: "254 characters", fn: "isSmtpServer", text: ("a".repeat(62) + ".").repeat(4) + "ab", ok: false },
            { tag: "bracketed IPv6", fn: "isSmtpServer", text: "[::1]", ok: false },
            { tag: "IPv4 server", fn: "isSmtpServer", text: "192.168.0.1", ok: true },
            { tag: "IPv6 server", fn: "isSmtpServer", text: "fe80::1", ok: true },
            { tag: "octet over 255", fn: "isIPv4", text: "256.1.1.1", ok: false },
            { tag: "leading zero", fn: "isIPv4", text: "01.2.3.4", ok: false },
            { tag: "three octets", fn: "isIPv4", text: "10.0.0", ok: false },
            { tag: "IPv4", fn: "isIPv4", text: "10.0.0.255", ok: true },
            { tag: "eight groups", fn: "isIPv6", text: "2001:db8:0:0:0:0:0:1", ok: true },
            { tag: "seven groups", fn: "isIPv6", text: "1:2:3:4:5:6:7", ok: false },
            { tag: "compressed", fn: "isIPv6", text: "2001:db8::1", ok: true },
            { tag: "loopback", fn: "isIPv6", text: "::1", ok: true },
            { tag: "no group", fn: "isIPv6", text: "::", ok: false },
            { tag: "two compressions", fn: "isIPv6", text: "1::2::3", ok: false },
            { tag: "five digits", fn: "isIPv6", text: "12345::1", ok: false },
            { tag: "mapped IPv4", fn: "isIPv6", text: "::ffff:10.0.0.1", ok: true },
            { tag: "IPv4 after ::", fn: "isIPv6", text: "::10.0.0.1", ok: true },
            { tag: "IPv4 after groups", fn: "isIPv6", text: "64:ff9b::10.0.0.1", ok: true },
            { tag: "five groups before IPv4", fn: "isIPv6", text: "1:2:3:4:5::10.0.0.1", ok: false },
            { tag: "port 1", fn: "isPort", text: "1", ok: true },
            { tag: "port 65535", fn: "isPort", text: "65535", ok: true },
            { tag: "port 0", fn: "isPort", text: "0", ok: false },
            { tag: "port 65536", fn: "isPort", text: "65536", ok: false },
            { tag: "port with letters", fn: "isPort", text: "25x", ok: false },
            { tag: "address", fn: "isEmailAddress", text: "a.b+c@ex-ample.org", ok: true },
            { tag: "address without dot", fn: "isEmailAddress", text: "a@b", ok: true },
            { tag: "domain with hyphen first", fn: "isEmailAddress", text: "a@-b.org", ok: false },
            { tag: "blank inside", fn: "isEmailAddress", text: "a b@c.org", ok: false },
            { tag: "receiver without dot", fn: "isReceiver", text: "a@b", ok: false },
            { tag: "receiver", fn: "isReceiver", text: " a@b.c ", ok: true },
            { tag: "two at signs", fn: "isReceiver", text: "a@@b.c", ok: false },
        ]
    }
    function test_checks(data) {
        compare(Check[data.fn](data.text), data.ok)
    }

    function test_receiver_rows() {
        compare(Check.receiverRows("a@x.org; b@y.org"), ["a@x.org", "b@y.org"])
        compare(Check.receiverRows(" ;, "), [""])
        compare(Check.receiverText(["a@x.org", " ", " b@y.org "]), "a@x.org,b@y.org")
        verify(!Check.receiversValid(["", " "]))
        verify(Check.receiversValid(["", "a@x.org"]))
        verify(!Check.receiversValid(["a@x.org", "bad"]))
    }

    // Loading never gives more than five rows; a sixth and later address stay
    // in the fifth row, which is then invalid, and the text survives a save.
    function test_receiver_rows_are_capped() {
        var six = "a@x.org;b@x.org,c@x.org,d@x.org,e@x.org;f@x.org"
        var rows = Check.receiverRows(six)
        compare(rows, ["a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org,f@x.org"])
        verify(!Check.receiversValid(rows), "the crowded last row is marked")
        compare(Check.receiverText(rows), "a@x.org,b@x.org,c@x.org,d@x.org,e@x.org,f@x.org")
        compare(Check.receiverRows("a@x.org,b@x.org,c@x.org,d@x.org,e@x.org").length, 5)
    }

    function test_sign_in_address() {
        compare(OAuth.signInUrl("https://cloud.test", "https://nas:8443", "s/1", "APP1", "mail email"),
                "https://cloud.test/oauth2/connect?app_id=APP1&provider=gmail&scope=mail%20email&cb="
                + "https%3A%2F%2Fnas%3A8443%2Fcgi-bin%2Fapps%2FpersonalSettings%2Foauth%2Foauth_cb.html"
                + "%3Fapp_id%3DAPP1%26sid%3Ds%252F1")
        verify(OAuth.isCallback("https://nas/cgi-bin/apps/personalSettings/oauth/oauth_cb.html?app_id=1"))
        verify(!OAuth.isCallback("https://cloud/x?next=oauth_cb.html"))
    }

    function test_cookies_data() {
        return [
            { tag: "none", text: "", outcome: "Authentication failed: no cookies received." },
            { tag: "address only", text: "oauth_email=me%40gmail.com", outcome: "Authentication failed: incomplete credentials." },
            { tag: "token only", text: "oauth_token=t", outcome: "Authentication failed: incomplete credentials." },
            { tag: "both", text: "a=1; oauth_token= ya29%2Bx ; oauth_email=me%40gmail.com", outcome: "ya29+x|me@gmail.com" },
            { tag: "second names", text: "mail_oauth_token=t; mail_oauth_email=m@g.com", outcome: "t|m@g.com" },
            { tag: "bad escape kept", text: "oauth_token=%E0%A4%A; oauth_email=e", outcome: "%E0%A4%A|e" },
        ]
    }
    function test_cookies(data) {
        var r = OAuth.readCookies(data.text)
        compare(r.error ? r.error : r.token + "|" + r.email, data.outcome)
    }

    function test_country_codes() {
        compare(CountryCodes.defaultCode, "+93")
        compare(CountryCodes.entries[0].text, "Afghanistan(+93)")
        var canada = -1, states = -1
        for (var i = 0; i < CountryCodes.entries.length; ++i) {
            var e = CountryCodes.entries[i]
            verify(e.text.endsWith("(" + e.value + ")"), e.text)
            if (e.text === "Canada(+1)") canada = i
            if (e.text === "United States(+1)") states = i
        }
        verify(canada >= 0 && canada < states)
        compare(CountryCodes.entries[CountryCodes.entries.length - 1].text, "Zimbabwe(+263)")
    }
}
