"""The event-rule node store behind ``/cfg/multicalls``: rules, event and
action profiles written, read, listed and deleted call by call, the
refusals of broken calls and documents, the per-call fault that keeps the
top-level code 0, the enable switch on node rules and the read views of the
rule editor."""

import base64
import json
import unittest
import uuid

from simharness import SimulatorTestCase

ALL_DAY = "6943AE3F3607450F02D9A583F112AF44"
CAM = "0" * 31 + "1"


def b64(text):
    return base64.b64encode(text.encode()).decode()


def guid():
    return uuid.uuid4().hex.upper()


def event_doc(event_id=536936448, source=CAM, extra=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><event_profile><EventID>{event_id}</EventID>'
            f"<SourceNum>1</SourceNum><SourceIds><id0>{source}</id0></SourceIds>{extra}</event_profile>")


def action_doc(name="RecordControl", targets=(CAM,), params=""):
    ids = "".join(f"<id{i}>{t}</id{i}>" for i, t in enumerate(targets))
    return (f'<?xml version="1.0" encoding="UTF-8"?><action_profile><ActionName>{name}</ActionName><type>1</type>'
            f"<DelayStart>0</DelayStart><DelayStop>0</DelayStop><TargetNum>{len(targets)}</TargetNum>"
            f"<TargetIds>{ids}</TargetIds><Params>{params}</Params></action_profile>")


def rule_doc(events, actions, schedule=ALL_DAY, active=1):
    ev = "".join(f"<evtpf{i}>{g}</evtpf{i}>" for i, g in enumerate(events))
    ac = "".join(f"<actpf{i}>{g}</actpf{i}>" for i, g in enumerate(actions))
    return (f"<rule><active>{active}</active><EventProfileNum>{len(events)}</EventProfileNum>"
            f"<EventProfiles>{ev}</EventProfiles><TriggerByAllEvents>0</TriggerByAllEvents>"
            f"<SimultaneousTime>10</SimultaneousTime><TimeProfile>{schedule}</TimeProfile>"
            f"<ActionProfileNum>{len(actions)}</ActionProfileNum><ActionProfiles>{ac}</ActionProfiles>"
            f"<ActionTime>10</ActionTime><MaskedTime>10</MaskedTime></rule>")


class EventRuleNodesTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/event-rules")
        self.sim.control("DELETE", "/config-rest")
        self.sid = self.sim.login()

    def node_call(self, node_type, doc, g=None, method="POST", name="n", uri=None, **extra):
        node = {"name": name, "isGroup": False, "description": "", "GUID": g or guid(), "type": node_type,
                "active": True, "content": b64(doc) if isinstance(doc, str) else doc, **extra}
        return {"object": "Rule", "method": method, "uri": f"?sid={self.sid}" if uri is None else uri,
                "body": {"ruleNode": node}}

    def batch(self, calls, ret_1st_err=None, raw=None):
        body = raw if raw is not None else {"calls": calls}
        if ret_1st_err is not None:
            body["ret_1st_err"] = ret_1st_err
        st, _, text = self.sim.request("POST", f"/orvpro/cfg/multicalls?sid={self.sid}&",
                                       body=body if isinstance(body, str) else json.dumps(body),
                                       headers={"Authorization": self.sid, "Content-Type": "application/json"})
        self.assertEqual(st, 200, text)
        return json.loads(text)

    def listed(self):
        st, _, text = self.sim.request("GET", f"/orvpro/apis/rule_operation.cgi?sid={self.sid}&")
        self.assertEqual(st, 200)
        return json.loads(text)

    def make_rule(self, name="Door", event_extra=""):
        e, a, r = guid(), guid(), guid()
        reply = self.batch([self.node_call(3, event_doc(extra=event_extra), e, EventID=536936448, name="Motion"),
                            self.node_call(4, action_doc(), a, name="Rec"),
                            self.node_call(0, rule_doc([e], [a]), r, name=name)])
        self.assertEqual(reply["err_code"], 0, reply)
        return r, e, a

    def test_a_rule_written_is_listed_in_the_servers_form(self):
        r, e, a = self.make_rule()
        listed = self.listed()
        self.assertEqual(listed["snapshot_act_path"], "/share/Snapshots")
        rule = next(x for x in listed["ruleList"] if x["GUID"] == r)
        self.assertEqual((rule["name"], rule["active"]), ("Door", True))
        self.assertEqual(base64.b64decode(rule["content"]).decode(), rule_doc([e], [a]))
        self.assertEqual(rule["event"][0]["GUID"], e)
        self.assertEqual(rule["event"][0]["content"]["event_profile"]["SourceIds"], {"id0": CAM})
        self.assertEqual(rule["action"][0]["content"]["action_profile"]["ActionName"], "RecordControl")
        # Indexes increase over every node written.
        self.assertLess(rule["event"][0]["index"], rule["action"][0]["index"])
        self.assertLess(rule["action"][0]["index"], rule["index"])
        # Params with content become an object.
        mail = guid()
        self.assertEqual(self.batch([self.node_call(4, action_doc("SendEmail", ("",),
                                                                  "<smtp_receiver>a&amp;b</smtp_receiver>"), mail)])
                         ["err_code"], 0)
        nodes = self.get_view("/cfg/RuleList", "type=4&noGroup=0")["ruleList"]
        self.assertEqual([n["GUID"] for n in nodes], [a, mail])
        state = self.sim.control("GET", "/event-rules")[1]["nvr1"]
        self.assertEqual(state["profiles"][mail]["parsed"]["Params"], {"smtp_receiver": "a&b"})

    def test_get_delete_and_the_no_such_rule_answers(self):
        r, e, a = self.make_rule()
        got = self.batch([{"object": "Rule", "method": "GET", "uri": f"?GUID={r}", "body": {}}])
        self.assertEqual(got["returns"][0]["response"]["ruleNode"]["GUID"], r)
        index = got["returns"][0]["response"]["ruleNode"]["index"]
        reply = self.batch([{"object": "Rule", "method": "DELETE", "uri": f"?index={index + 1}&GUID={r}", "body": {}},
                            {"object": "Rule", "method": "DELETE", "uri": f"?GUID={guid()}", "body": {}},
                            {"object": "Rule", "method": "DELETE", "uri": f"?index={index}&GUID={r}", "body": {}},
                            {"object": "Rule", "method": "GET", "uri": f"?GUID={r}", "body": {}}])
        self.assertEqual([x["response"] for x in reply["returns"]],
                         [{"err_str": "no such rule"}, {"err_str": "no such rule"}, {}, {"err_str": "no such rule"}])
        self.assertEqual([x["err_code"] == 0 for x in reply["results"]], [False, False, True, False])
        self.assertEqual(reply["err_code"], reply["results"][0]["err_code"])
        self.assertEqual([x["GUID"] for x in self.listed()["ruleList"]], [])

    def test_broken_calls_and_documents_are_refused_one_by_one(self):
        e, a = guid(), guid()
        ok = self.batch([self.node_call(3, event_doc(), e), self.node_call(4, action_doc(), a)])
        self.assertEqual(ok["err_code"], 0)
        cases = [
            ("unknown object", {"object": "Rules", "method": "GET", "uri": "?GUID=x", "body": {}}),
            ("unknown method", {"object": "Rule", "method": "PATCH", "uri": "?GUID=x", "body": {}}),
            ("no session in the uri", self.node_call(3, event_doc(), uri="?x=1")),
            ("another session", self.node_call(3, event_doc(), uri="?sid=not-a-session")),
            ("lower-case GUID", self.node_call(3, event_doc(), guid().lower())),
            ("short GUID", self.node_call(3, event_doc(), "ABC")),
            ("GUID taken", self.node_call(3, event_doc(), e)),
            ("PUT of an unknown node", self.node_call(3, event_doc(), method="PUT")),
            ("type 5", self.node_call(5, event_doc())),
            ("content not Base64", self.node_call(3, "@@not base64@@")),
            ("content not UTF-8", self.node_call(3, base64.b64encode(b"\xff\xfe<a/>").decode())),
            ("not well-formed", self.node_call(3, "<event_profile><EventID>1</event_profile>")),
            ("wrong root", self.node_call(3, action_doc())),
            ("a document type", self.node_call(3, '<!DOCTYPE e [<!ENTITY x "y">]><event_profile>&x;</event_profile>')),
            ("an unknown entity", self.node_call(3, "<event_profile>&nbsp;</event_profile>")),
            ("EventID differs", self.node_call(3, event_doc(7), EventID=8)),
            ("rule names a missing profile", self.node_call(0, rule_doc([e, guid()], [a]))),
            ("rule names an action as event", self.node_call(0, rule_doc([a], []))),
            ("rule names a missing time profile", self.node_call(0, rule_doc([e], [a], guid()))),
        ]
        reply = self.batch([c for _, c in cases] + [self.node_call(0, rule_doc([e], [a]))])
        for (what, _), result in zip(cases, reply["results"]):
            self.assertNotEqual(result["err_code"], 0, what)
            self.assertTrue(result["err_str"], what)
        self.assertEqual(reply["results"][-1]["err_code"], 0, "a good call after bad ones still runs")
        self.assertEqual(reply["err_code"], reply["results"][0]["err_code"])
        self.assertEqual(len(self.listed()["ruleList"]), 1)
        # ret_1st_err stops at the first failure.
        stopped = self.batch([cases[0][1], self.node_call(3, event_doc())], ret_1st_err=True)
        self.assertEqual(len(stopped["results"]), 1)
        # A body that is no JSON or has no calls array is refused whole.
        for raw in ("{oops", json.dumps({"calls": {}}), json.dumps([])):
            whole = self.batch(None, raw=raw)
            self.assertNotEqual(whole["err_code"], 0, raw)
            self.assertNotIn("results", whole)

    def test_a_failing_call_can_leave_the_top_level_code_at_zero(self):
        self.sim.control("POST", "/event-rules", {"fail_call": {"call": 1, "err_code": 41, "err_str": "disk busy"}})
        e, a = guid(), guid()
        reply = self.batch([self.node_call(3, event_doc(), e), self.node_call(4, action_doc(), a)])
        self.assertEqual(reply["err_code"], 0)
        self.assertEqual(reply["results"], [{"err_code": 0, "err_str": ""}, {"err_code": 41, "err_str": "disk busy"}])
        state = self.sim.control("GET", "/event-rules")[1]["nvr1"]
        self.assertEqual(list(state["profiles"]), [e], "the failing call was not applied")
        self.assertEqual(self.batch([self.node_call(4, action_doc(), a)])["err_code"], 0, "the fault was one-shot")

    def test_enable_switch_and_rule_put_on_a_node_rule(self):
        r, e, a = self.make_rule()
        index = next(x for x in self.listed()["ruleList"] if x["GUID"] == r)["index"]

        def put(body):
            st, _, text = self.sim.request("PUT", f"/orvpro/cfg/RuleInfo?sid={self.sid}&", body=json.dumps(body),
                                           headers={"Authorization": self.sid})
            return json.loads(text)["err_code"]
        self.assertEqual(put({"GUID": r, "index": 0, "item": 6, "value": 0}), 0, "index 0: by GUID")
        self.assertFalse(self.listed()["ruleList"][0]["active"])
        self.assertEqual(put({"GUID": r, "index": index, "item": 6, "value": 1}), 0)
        self.assertTrue(self.listed()["ruleList"][0]["active"])
        for bad in ({"GUID": r, "index": index + 5, "item": 6, "value": 0}, {"GUID": guid(), "index": 0, "item": 6,
                                                                             "value": 0},
                    {"GUID": r, "index": 0, "item": 5, "value": 0}, {"GUID": r, "index": 0, "item": 6, "value": 2}):
            self.assertNotEqual(put(bad), 0, bad)
        # The same switch inside a batch, then the rule node replaced.
        reply = self.batch([{"object": "RuleInfo", "method": "PUT", "uri": f"?sid={self.sid}",
                             "body": {"index": index, "GUID": r, "item": 6, "value": 0}},
                            self.node_call(0, rule_doc([e], []), r, method="PUT", name="Renamed", active=False)])
        self.assertEqual(reply["err_code"], 0, reply)
        rule = self.listed()["ruleList"][0]
        self.assertEqual((rule["name"], rule["active"], rule["index"], rule["action"]), ("Renamed", False, index, []))

    def test_read_views(self):
        url_target = guid()
        st, _, text = self.sim.request("POST", f"/orvpro/cfg/CustomActionURL?sid={self.sid}&", body=json.dumps(
            {"GUID": url_target, "name": "Gate", "url": "http://127.0.0.1:9/", "method": "GET"}))
        self.assertEqual(json.loads(text)["err_code"], 0, text)
        r, e, a = self.make_rule()
        u = guid()
        self.batch([self.node_call(4, action_doc("CustomURL", (url_target,)), u),
                    self.node_call(0, rule_doc([e], [u]), name="Caller")])
        self.assertEqual(self.get_view("/cfg/RuleList", "type=3&noGroup=0")["ruleList"][0]["GUID"], e)
        self.assertNotEqual(self.get_view("/cfg/RuleList", "type=9")["err_code"], 0)
        self.assertEqual(sorted(x["rule_name"] for x in self.get_view("/cfg/ScheduleRelation",
                                                                      f"sch_guid={ALL_DAY}")["list"]
                                if "rule_name" in x),
                         ["Caller", "Door"])
        self.assertEqual(self.get_view("/cfg/ScheduleRelation", f"sch_guid={guid()}")["list"], [])
        self.assertEqual(sorted(x["name"] for x in self.get_view("/cfg/ChannelRuleList", f"channelID={CAM}")["rules"]),
                         ["Caller", "Door"])
        self.assertEqual(self.get_view("/cfg/ScheduleRecordingChannelList", f"GUID={ALL_DAY}")["channelList"],
                         [{"GUID": CAM}])
        # The configuration resources read the same store: a target a node
        # rule calls is in use.
        st, _, text = self.sim.request("DELETE", f"/orvpro/cfg/CustomActionURL?sid={self.sid}&GUID={url_target}")
        self.assertEqual(json.loads(text)["err_code"], 8, text)

    def test_schedule_relation_lists_recording_cameras_then_rules(self):
        self.sim.control("DELETE", "/camera-config")
        self.make_rule()
        cams = self.sim.control("GET", "/camera-config")[1]["nvr1"]["cameras"]
        self.sim.control("POST", "/camera-config", {"time_profiles": {cams[2]["guid"]: {"edge": ALL_DAY}}})
        listed = self.get_view("/cfg/ScheduleRelation", f"sch_guid={ALL_DAY}")["list"]
        # The scenario's Entrance records with it continuously, Hall at the edge.
        self.assertEqual(listed, [{"channel_name": cams[0]["name"], "GUID": cams[0]["guid"]},
                                  {"channel_name": cams[2]["name"], "GUID": cams[2]["guid"]},
                                  {"rule_name": "Door", "GUID": listed[2]["GUID"]}])

    def test_rules_name_their_maker(self):
        r, e, a = self.make_rule()
        other, _, _ = self.make_rule("Theirs")
        self.sim.control("POST", "/event-rules", {"source_app": {other: "Other App"}})
        makers = {x["GUID"]: x["sourceApp"] for x in self.listed()["ruleList"]}
        self.assertEqual(makers, {r: "ORV Pro", other: "Other App"})
        # An update keeps the maker; the start state forgets it.
        self.batch([self.node_call(0, rule_doc([e], [a]), other, method="PUT", name="Renamed")])
        self.assertEqual(next(x for x in self.listed()["ruleList"] if x["GUID"] == other)["sourceApp"], "Other App")
        self.sim.control("DELETE", "/event-rules")
        self.assertEqual(self.listed()["ruleList"], [])

    def get_view(self, path, query):
        st, _, text = self.sim.request("GET", f"/orvpro{path}?sid={self.sid}&{query}")
        self.assertEqual(st, 200, text)
        return json.loads(text)


if __name__ == "__main__":
    unittest.main()
