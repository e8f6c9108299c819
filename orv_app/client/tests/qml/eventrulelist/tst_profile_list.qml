import QtQuick
import QtTest
import "qrc:/dialog/eventrule"
import "qrc:/dialog/eventrule/EventRuleProfileXml.js" as Xml

// The saved-profile list's reading of profile documents: escaped text and
// numeric references decoded once, CDATA kept as written, documents of other
// writers (attributes, declarations, extra elements, self-closed elements),
// decimal event codes, targets and the Params fallbacks, and what Apply
// hands on. No server: rows are fed to the list as a reply would be.
TestCase {
    id: tc
    name: "ProfileListReader"
    when: windowShown
    width: 800
    height: 600

    Item { id: stage; width: tc.width; height: tc.height }
    function init() { stage.parent = tc.parent }
    Component { id: listComponent; EventRuleWizardProfileList { } }
    SignalSpy { id: appliedSpy; signalName: "profileApplied" }

    readonly property string camA: "A".repeat(32)
    readonly property string camB: "B".repeat(32)

    function b64(text) { return Qt.btoa(unescape(encodeURIComponent(text))) }

    function test_textValues_data() {
        return [
            { tag: "five entities", xml: "<x>a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;</x>", value: "a&b <c> \"d\" 'e'" },
            { tag: "decoded once", xml: "<x>&amp;lt;</x>", value: "&lt;" },
            { tag: "numeric references", xml: "<x>&#65;&#x42;&#x20AC;</x>", value: "AB\u20ac" },
            { tag: "an unknown entity stays", xml: "<x>&nbsp;&#xD800;</x>", value: "&nbsp;&#xD800;" },
            { tag: "a CDATA wrapper as written", xml: "<x> <![CDATA[a&amp;<b>]]> </x>", value: "a&amp;<b>" },
            { tag: "mixed CDATA and text", xml: "<x>&lt;<![CDATA[&amp;]]>&gt;</x>", value: "<&amp;>" },
            { tag: "attributes", xml: "<x kind=\"1\">v</x>", value: "v" },
            { tag: "self-closed", xml: "<x/>", value: "" },
            { tag: "absent", xml: "<y>v</y>", value: "" },
            { tag: "first of several", xml: "<x>1</x><x>2</x>", value: "1" },
        ]
    }
    function test_textValues(data) {
        compare(Xml.xmlTagValue(data.xml, "x"), data.value)
    }

    function test_valuesAllAndChildren() {
        var xml = "<a><ChannelID>" + camA + "</ChannelID><b/><ChannelID x='1'>" + camB + "</ChannelID></a>"
        compare(Xml.xmlTagValuesAll(xml, "ChannelID").map(function (e) { return e.value }), [camA, camB])
        compare(Xml.xmlTagValuesAll(xml, /^Chan/).length, 2)
        var params = Xml.childValues("<p><Params><smtp_receiver>a@x;b@y</smtp_receiver><sms_msg>Tom &amp; Jerry</sms_msg><e/></Params></p>", "Params")
        compare(params, { smtp_receiver: "a@x;b@y", sms_msg: "Tom & Jerry", e: "" })
        compare(Xml.indexedIds("<r><TargetNum>3</TargetNum><TargetIds><id0>a</id0><id1></id1><id2>c</id2></TargetIds></r>",
                               "TargetNum", "TargetIds"), ["a", "c"])
    }

    function test_base64() {
        compare(Xml.decodeBase64(b64("<a>\u00e9</a>")), "<a>\u00e9</a>", "UTF-8 text")
        var threw = false
        try { Xml.decodeBase64("not base64!") } catch (e) { threw = true }
        verify(threw)
    }

    function rows(list, mode) {
        return list.rowsFromReply({ ruleList: [
            { name: "Group", isGroup: true, GUID: "G", content: "" },
            { name: "Motion one", isGroup: false, GUID: "E1",
              content: b64("<?xml version=\"1.0\"?><event_profile><EventID>536936448</EventID><SourceNum>1</SourceNum>"
                           + "<SourceIds><id0>" + camA + "</id0></SourceIds></event_profile>") },
        ] }, mode)
    }

    function test_eventRowsSkipGroupsAndReadDecimalCodes() {
        var list = createTemporaryObject(listComponent, stage)
        var r = rows(list, "event")
        compare(r.length, 1)
        compare(r[0].name, "Motion one")
        compare(r[0].typeCode, "0x20010000")
        compare(r[0].typeKey, "motionDetection")
        compare(r[0].typeName, "Motion Detection")
        compare(r[0].sourcesDisplay, camA)
        compare(list.rowsFromReply({ ruleList: [{ name: "g", isGroup: true }] }, "event"), [])
        compare(list.rowsFromReply({}, "event"), [])
        // Apply keeps the code as stored.
        appliedSpy.clear()
        appliedSpy.target = list
        list.mode = "event"
        list.visible = true
        list.applyProfile(r[0])
        compare(appliedSpy.count, 1)
        var p = appliedSpy.signalArguments[0][0]
        compare(p.typeCode, "536936448")
        compare(p.typeKey, "motionDetection")
        compare(p.sources, [camA])
        compare(p.mode, "event")
        verify(!list.visible)
    }

    function test_actionTargetsAndParams() {
        var list = createTemporaryObject(listComponent, stage)
        list.mode = "action"
        var rec = { name: "Rec both", content: b64("<action_profile><ActionName>RecordControl</ActionName><TargetNum>2</TargetNum>"
                     + "<TargetIds><id0>" + camA + "</id0><id1>" + camB + "</id1></TargetIds></action_profile>") }
        var parsed = list.parseProfileContent(rec.content, "action")
        compare(parsed.typeKey, "eventRecording")
        compare(parsed.typeCode, "1")
        compare(parsed.targetIds, [camA, camB])
        compare(parsed.sourcesDisplay, camA + ", " + camB)

        // A mail profile with escaped receivers and no target ids.
        var mail = { name: "Mail", content: b64("<action_profile><ActionName>SendEmail</ActionName><Params>"
                      + "<smtp_receiver>tom&amp;jerry@x; b@y ,</smtp_receiver><smtp_subject><![CDATA[R&amp;D <alert>]]></smtp_subject>"
                      + "<smtp_server_port>25</smtp_server_port></Params></action_profile>") }
        compare(list.parseProfileContent(mail.content, "action").sourcesDisplay, "tom&jerry@x, b@y")
        appliedSpy.clear()
        appliedSpy.target = list
        list.applyProfile(mail)
        var p = appliedSpy.signalArguments[0][0]
        compare(p.typeKey, "email")
        compare(p.targetNames, ["tom&jerry@x", "b@y"])
        compare(p.params, { smtp_receiver: "tom&jerry@x; b@y ,", smtp_subject: "R&amp;D <alert>", smtp_server_port: "25" },
                "escapes decoded once, CDATA kept as written")

        // SMS: the country code joined to each phone.
        var sms = { name: "Sms", content: b64("<action_profile><ActionName>SendSMS</ActionName><Params><sms_country_code>+44</sms_country_code>"
                     + "<sms_phone2>222</sms_phone2><sms_phone1>111</sms_phone1><sms_phone3></sms_phone3></Params></action_profile>") }
        compare(list.parseProfileContent(sms.content, "action").sourcesDisplay, "+44111, +44222")
        appliedSpy.clear()
        list.applyProfile(sms)
        compare(appliedSpy.signalArguments[0][0].targetNames, ["+44111", "+44222"])
    }

    function test_foreignDocuments() {
        var list = createTemporaryObject(listComponent, stage)
        // Another writer: attributes, a namespace prefix, comments, ChannelID
        // instead of target ids, and an action name this client does not know.
        var other = { name: "Theirs", content: b64("<?xml version='1.0' encoding='UTF-8'?><!-- made elsewhere -->"
                       + "<action_profile version=\"2\"><ActionName kind=\"x\">Siren</ActionName><vendor:extra>1</vendor:extra>"
                       + "<ChannelID>" + camB + "</ChannelID></action_profile>") }
        var parsed = list.parseProfileContent(other.content, "action")
        compare(parsed.typeKey, "")
        compare(parsed.typeCode, "Siren")
        compare(parsed.sourcesDisplay, camB)
        list.mode = "action"
        appliedSpy.clear()
        appliedSpy.target = list
        list.applyProfile(other)
        var p = appliedSpy.signalArguments[0][0]
        compare(p.targets, [camB])
        compare(p.typeName, "Siren", "an unknown action is named by its rule name")
        // Not Base64, not XML: nothing found, nothing thrown.
        compare(list.parseProfileContent("%%%", "event").typeCode, "")
        compare(list.parseProfileContent(b64("plain text"), "event").sourcesDisplay, "")
        // An Event URL profile: its name and token from Params.
        list.mode = "event"
        appliedSpy.clear()
        list.applyProfile({ name: "Url", content: b64("<event_profile><EventID>0x24010001</EventID><ExternalEventName>outer</ExternalEventName>"
                                                      + "<Params><ExternalEventName>door&amp;bell</ExternalEventName>"
                                                      + "<ExternalEventToken>t0k</ExternalEventToken></Params></event_profile>") })
        p = appliedSpy.signalArguments[0][0]
        compare(p.typeKey, "eventUrl")
        compare(p.params, { externalEventName: "door&bell", externalEventToken: "t0k" })
    }
}
