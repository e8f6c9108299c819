"""The servers' event log (/logs/logs) from the scenario's recorded events,
and the order of the licence-plate query."""

import json
import unittest
import urllib.parse

from simharness import SimulatorTestCase

T0 = 1_766_966_400_000  # 2025-12-29 00:00 UTC
HOUR = 3_600_000
LOGS = [
    {"event_id": 0x20010001, "channel": 1, "args": ["Entrance", "VMD"], "time_ms": T0 + 1000, "level": 1},
    {"event_id": 0x20010001, "channel": 2, "args": ["Yard", "VMD"], "time_ms": T0 + 2000, "level": 1},
    {"event_id": 0x200C0001, "channel": 1, "args": ["AB-123"], "time_ms": T0 + HOUR + 5, "level": 1},
    {"event_id": 0x20050001, "channel": 0, "args": ["Connection Interrupted"], "time_ms": T0 + 2 * HOUR, "level": 2},
    {"event_id": 0, "channel": 0, "args": ["Report"], "time_ms": T0 + 3 * HOUR, "level": 0, "sub_type": "2101"},
]


class EventLogTest(SimulatorTestCase):
    def setUp(self):
        self.sim.control("DELETE", "/event-log")
        self.sim.control("POST", "/event-log", {"server": "nvr1", "logs": LOGS})
        self.sid = self.sim.login()

    def ask(self, query, method="GET", form=None, sid=True):
        target = "/orvpro/logs/logs?" + (("sid=" + urllib.parse.quote(self.sid, safe="") + "&") if sid else "") + query
        body, headers = None, {}
        if form is not None:
            body, headers = form, {"Content-Type": "application/x-www-form-urlencoded"}
        status, _, data = self.sim.request(method, target, body, headers)
        return status, (json.loads(data) if status == 200 else data)

    def times(self, answer):
        return [i["UTC_time"] - T0 for i in answer["items"]]

    def test_filters_order_and_pages(self):
        base = "sort_field=time&dir=%s&start=%d&max_results=%d&log_type=3"
        cases = [
            # (query, expected total, expected offsets from T0 in order)
            (base % ("DESC", 0, 50), 5, [3 * HOUR, 2 * HOUR, HOUR + 5, 2000, 1000]),
            (base % ("ASC", 1, 2), 5, [2000, HOUR + 5]),
            (base % ("DESC", 0, 50) + "&content=yard", 1, [2000]),
            (base % ("DESC", 0, 50) + "&content=" + urllib.parse.quote("AB-1"), 1, [HOUR + 5]),
            (base % ("DESC", 0, 50) + "&start_time=%d&end_time=%d" % (T0 + 2000, T0 + 2 * HOUR), 3,
             [2 * HOUR, HOUR + 5, 2000]),
            (base % ("DESC", 0, 50) + "&event_id=%d,%d" % (0x20010001, 0x200C0001), 3, [HOUR + 5, 2000, 1000]),
            (base % ("DESC", 0, 50) + "&sub_type=2005,2101", 2, [3 * HOUR, 2 * HOUR]),
            (base % ("DESC", 0, 50) + "&sub_type=2", 0, []),
            ("sort_field=time&dir=DESC&start=0&max_results=50&log_type=1", 0, []),
        ]
        for query, total, offsets in cases:
            with self.subTest(query=query):
                status, answer = self.ask(query)
                self.assertEqual(status, 200, answer)
                self.assertEqual(answer["totalItems"], total)
                self.assertEqual(self.times(answer), offsets)
                self.assertNotIn("timeline", answer)
        # The scope names cameras by channel id.
        _, all_ = self.ask(base % ("DESC", 0, 50))
        yard = next(i for i in all_["items"] if i["channel_name"] == "Yard")
        self.assertEqual(yard["sub_type"], "2001")
        self.assertEqual(yard["args"], ["Yard", "VMD"])
        _, scoped = self.ask(base % ("DESC", 0, 50) + "&global_channel_id=" + yard["global_channel_id"])
        self.assertEqual(self.times(scoped), [2000])

    def test_timeline_counts_every_hit_per_hour(self):
        status, answer = self.ask("sort_field=time&dir=DESC&start=0&max_results=1&log_type=3&need_timeline=1")
        self.assertEqual(status, 200)
        self.assertEqual(len(answer["items"]), 1)
        import time
        keys = [time.strftime("%Y-%m-%d %H:00", time.gmtime((T0 + h * HOUR) // 1000)) for h in range(4)]
        self.assertEqual(answer["timeline"], [{keys[0]: 2}, {keys[1]: 1}, {keys[2]: 1}, {keys[3]: 1}])

    def test_long_urls_are_refused_and_a_form_post_carries_the_same_fields(self):
        self.sim.control("POST", "/event-log", {"server": "nvr1", "max_url": 300})
        fields = "sort_field=time&dir=DESC&start=0&max_results=50&log_type=3&content=" + "x" * 300
        status, _ = self.ask(fields)
        self.assertEqual(status, 414)
        status, answer = self.ask("", "POST", fields.replace("x" * 300, "Yard"))
        self.assertEqual(status, 200)
        self.assertEqual(self.times(answer), [2000])
        seen = self.sim.control("GET", "/event-log")[1]["nvr1"]["requests"]
        self.assertEqual([r["method"] for r in seen], ["GET", "POST"])
        self.assertEqual(seen[1]["content_type"], "application/x-www-form-urlencoded")
        self.assertTrue(seen[1]["body"].endswith("content=Yard"))

    def test_needs_a_session_and_generates_a_year(self):
        status, _ = self.ask("log_type=3", sid=False)
        self.assertEqual(status, 401)
        self.sim.control("POST", "/event-log", {"server": "nvr1", "generate": {"count": 8760, "from_ms": T0, "hours": 8760}})
        status, answer = self.ask("sort_field=time&dir=ASC&start=0&max_results=2&log_type=3&need_timeline=1")
        self.assertEqual(answer["totalItems"], 8760)
        self.assertEqual(len(answer["timeline"]), 8760)
        self.assertEqual(self.times(answer), [0, HOUR])


class PlateOrderTest(SimulatorTestCase):
    def test_order_by_names_the_sort_field(self):
        sid = self.sim.login()
        reads = [{"oid": "1", "guid": "g", "license_plate": "ZZ9", "source_camera": "A", "detect_time": 10},
                 {"oid": "2", "guid": "g", "license_plate": "AA1", "source_camera": "C", "detect_time": 30},
                 {"oid": "3", "guid": "g", "license_plate": "MM5", "source_camera": "B", "detect_time": 20}]
        self.sim.control("POST", "/exports", {"server": "nvr1", "plates": reads})
        path = "/orvpro/iva/v1/vehicle/license_plate/zsauth_type/0/zsauth_token/" + urllib.parse.quote(sid, safe="")
        for order, oids in (("detect_time", ["1", "3", "2"]), ("license_plate", ["2", "3", "1"]),
                            ("source_camera", ["1", "3", "2"]), ("", ["1", "3", "2"])):
            with self.subTest(order=order):
                st, _, body = self.sim.request("GET", path + "?order_by=%s&limit=2" % order)
                answer = json.loads(body)
                self.assertTrue(answer["success"])
                self.assertEqual([r["oid"] for r in answer["content"]], oids[:2])
                self.assertEqual(answer["content_unlimited_size"], 3)
        st, _, body = self.sim.request("GET", path + "?order_by=oid")
        self.assertFalse(json.loads(body)["success"])


if __name__ == "__main__":
    unittest.main()
