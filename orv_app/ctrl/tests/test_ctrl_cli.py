"""orv_ctrl as a program: run order, output and exit codes, registry
discovery and selection, trust verification and transport, and the
interactive mode, against the loopback peers of ctrl_peers."""

import json
import os
import socket
import subprocess
import time
import unittest

from ctrl_peers import Fixture, error, make_certificate, run_ctrl


class PeerTestCase(unittest.TestCase):
    """A registry and, per test, a fresh automation endpoint listed in it."""

    @classmethod
    def setUpClass(cls):
        cls.fx = Fixture()

    @classmethod
    def tearDownClass(cls):
        cls.fx.close()

    def setUp(self):
        self.auto = self.fx.automation()
        self.fx.registry.instances(self.auto.entry())

    def tearDown(self):
        self.auto.close()


class CtrlProgramTest(PeerTestCase):
    def ctrl(self, *args, env=None, input_text=None):
        return run_ctrl(list(args), env or self.fx.env, input_text)

    def test_run_order_before_and_without_the_registry(self):
        down = dict(self.fx.env, ORV_CTRL_AGENT_REGISTRY_PORT=str(free_port()))
        cases = [
            # args, env, rc, stdout, stderr starts with
            ((), down, 1, "", "Usage:\n"),
            (("--bogus", "--help-full"), down, 0, "", "Usage:\n"),
            (("--bogus", "--json"), down, -22, "", "Usage:\n"),
            (("--json", "--bogus"), down, -22, '{"error":"INSTANCE_BAD_ARG"}\n', ""),
            (("--list",), down, -35, "[orv_ctrl] instance selection failed: REGISTRY_UNAVAILABLE\n", ""),
            (("--self", "--json"), down, -35, '{"error":"REGISTRY_UNAVAILABLE"}\n', ""),
            (("--interactive", "--self"), down, -22, "",
             "[orv_ctrl] --interactive cannot be combined with query flags\nUsage:"),
        ]
        for args, env, rc, out, err in cases:
            with self.subTest(args=args):
                got = self.ctrl(*args, env=env)
                self.assertEqual(got[0], rc)
                self.assertEqual(got[1], out)
                self.assertTrue(got[2].startswith(err), got[2][:200])
        self.assertIn("PTZ Quick Start:", self.ctrl("--help-full", env=down)[2])

    def test_registry_answers_and_selection(self):
        reg = self.fx.registry
        a = self.auto.entry(instanceId="a", startedAt="2026-12-19T08:00:00Z", pid=11, port=70000)
        b = self.auto.entry(instanceId="b", startedAt="2026-12-19T09:00:00Z", pid=12, port=5)
        bad_pid = self.auto.entry(instanceId="c", pid="13")
        bad_port = self.auto.entry(instanceId="d", port=1.5)
        reg.instances(a, bad_pid, b, bad_port, "x")
        rc, out, _ = self.ctrl("--list", "--json")
        self.assertEqual(rc, 0)
        listed = json.loads(out)
        self.assertEqual(out, json.dumps(listed, separators=(",", ":"), sort_keys=True) + "\n")
        self.assertEqual(listed["discoverySource"], "agent")
        self.assertEqual([i["instanceId"] for i in listed["instances"]], ["b", "a"], "newest first")
        self.assertNotIn("automationSecret", out)
        self.assertNotIn(self.auto.secret, out)
        rc, out, _ = self.ctrl("--list")
        self.assertEqual(out.splitlines(), [
            "Found 2 instance(s)",
            "- instance=b pid=12 port=5 ready=ready loggedIn=true ip=127.0.0.1 user=admin profile=p1",
            "- instance=a pid=11 port=70000 ready=ready loggedIn=true ip=127.0.0.1 user=admin profile=p1"])
        self.assertEqual(json.loads(reg.frames[-1]), {"method": "instance.list", "params": {}})
        self.assertNotIn("id", reg.frames[-1])

        for args, rc, out in [
            (("--self",), -37, "[orv_ctrl] instance selection failed: REGISTRY_SELECTION_REQUIRED\n"),
            (("--self", "--json", "--instance", "A"), -20, '{"error":"INSTANCE_NOT_FOUND"}\n'),
            (("--self", "--json", "--port", "6"), -20, '{"error":"INSTANCE_NOT_FOUND"}\n'),
        ]:
            with self.subTest(args=args):
                self.assertEqual(self.ctrl(*args)[:2], (rc, out))

        # --pid wins over --instance: the chosen entry's port (5) is closed.
        rc, out, _ = self.ctrl("--self", "--pid", "12", "--instance", "a")
        self.assertEqual((rc, out), (-1, '[orv_ctrl] status=0 body={"code":"JSON_RPC_TRANSPORT_FAILED"}\n'))

        reg.instances()
        self.assertEqual(self.ctrl("--list")[:2], (0, "Found 0 instance(s)\n"))
        self.assertEqual(self.ctrl("--list", "--json")[1], '{"discoverySource":"agent","instances":[]}\n')
        self.assertEqual(self.ctrl("--self", "--json")[:2], (-20, '{"error":"INSTANCE_NOT_FOUND"}\n'))
        reg.instances(self.auto.entry(protocolVersion="2"))
        self.assertEqual(self.ctrl("--list", "--json")[:2], (-38, '{"error":"REGISTRY_PROTOCOL_UNSUPPORTED"}\n'))
        reg.reply = {"ok": False, "code": "REGISTRY_FORBIDDEN", "statusHint": 403}
        self.assertEqual(self.ctrl("--list")[:2], (-35, "[orv_ctrl] instance selection failed: REGISTRY_UNAVAILABLE\n"))
        for text in ("not json", "{}", "[1]"):
            reg.reply = text
            self.assertEqual(self.ctrl("--list", "--json")[0], -35, text)

    def test_registry_port_setting_and_certificate(self):
        env = dict(self.fx.env, ORV_CTRL_AGENT_REGISTRY_PORT="  %d  " % self.fx.registry.port)
        self.assertEqual(self.ctrl("--list", env=env)[0], 0)
        # A registry whose certificate is not the agent's is refused.
        other, _ = make_certificate(self.fx.root, "other")
        self.assertEqual(self.ctrl("--list", env=dict(self.fx.env, ORV_CTRL_AGENT_CERT_FILE=other))[0], -35)
        self.assertEqual(self.ctrl("--list", env=dict(self.fx.env, ORV_CTRL_AGENT_CERT_FILE="/nonexistent"))[0], -35)
        # Values that are no port fall back to 9143, not to the test registry.
        for bad in ("0", "65536", "word", ""):
            with self.subTest(port=bad):
                frames = len(self.fx.registry.frames)
                self.assertEqual(self.ctrl("--list", env=dict(self.fx.env, ORV_CTRL_AGENT_REGISTRY_PORT=bad))[0], -35)
                self.assertEqual(len(self.fx.registry.frames), frames)

    def test_certificate_file_that_is_no_file_fails_at_once(self):
        fifo = os.path.join(self.fx.root, "cert.fifo")
        os.mkfifo(fifo)
        big = os.path.join(self.fx.root, "big.pem")
        with open(big, "wb") as f:
            f.write(b"A" * (64 * 1024 + 1))
        for path, why in (("/dev/zero", "not a regular file"), (fifo, "not a regular file"),
                          (big, "larger than 65536 bytes")):
            with self.subTest(path=path):
                frames = len(self.fx.registry.frames)
                start = time.monotonic()
                rc, out, err = self.ctrl("--list", env=dict(self.fx.env, ORV_CTRL_AGENT_CERT_FILE=path))
                self.assertLess(time.monotonic() - start, 3.0)
                self.assertEqual(rc, -35)
                self.assertIn("[orv_ctrl] agent certificate %s: %s" % (path, why), err)
                self.assertEqual(len(self.fx.registry.frames), frames)

    def test_silent_registry_ends_after_its_wait(self):
        self.fx.registry.reply = None
        start = time.monotonic()
        self.assertEqual(self.ctrl("--list")[0], -35)
        self.assertGreater(time.monotonic() - start, 4.5)

    def test_commands_replies_and_exit_codes(self):
        a = self.auto
        a.handlers["state"] = lambda r, c: error(r["id"], 403, "RIGHT_DENIED")
        a.handlers["profile.list"] = lambda r, c: {"id": r["id"], "result": {"items": [
            {"profileGuid": " ", "profileName": "A"}, {"profileGuid": "g", "profileName": "B"}]}}
        a.handlers["profile.current"] = lambda r, c: {"id": r["id"], "result": {"success": False,
                                                                               "error": {"code": "WHATEVER"}}}
        a.handlers["profile.logout"] = lambda r, c: error(r["id"], 404, "SESSION_NOT_FOUND")
        a.handlers["log"] = lambda r, c: "not json"
        cases = [
            (("--self", "--json"), 0, json.dumps(dict(a.self_result, status="ok"), separators=(",", ":"), sort_keys=True)),
            (("--state",), -1, '[orv_ctrl] status=403 body={"code":-32000,"data":{"details":{"code":"RIGHT_DENIED"},'
                               '"statusHint":403},"message":"failed"}'),
            (("--log",), -1, '[orv_ctrl] status=500 body={"code":"INVALID_JSON_RPC_RESPONSE"}'),
            (("--profile-list", "--json"), 0, '{"count":1,"items":[{"profileGuid":"g","profileName":"B"}]}'),
            (("--profile-current", "--json"), -1, '{"error":{"code":"WHATEVER"},"success":false}'),
            (("--profile-logout", "--json"), -27, None),
            (("--json",), 0, None),
            (("-c", "anything", "--json"), -23, '{"error":"LEGACY_COMMAND_REMOVED","message":"Raw-socket -c commands '
                                                'are no longer supported. Use automation flags instead."}'),
            (("-c", "anything"), -23, "[orv_ctrl] legacy -c command is no longer supported; use automation flags instead"),
            (("-c", "anything", "--list-views", "--json"), 0, None),
        ]
        for args, rc, out in cases:
            with self.subTest(args=args):
                got = self.ctrl(*args)
                self.assertEqual(got[0], rc, got)
                if out is not None:
                    self.assertEqual(got[1], out + "\n")
        self.assertEqual(self.ctrl("--json")[1], "", "no command: nothing printed")
        # Every plain call is one request with an "opc_" id on its own connection.
        req = [r for _, r in a.requests if isinstance(r, dict) and r.get("method") == "views.list"][-1]
        self.assertEqual(set(req), {"jsonrpc", "method", "params", "id"})
        self.assertRegex(req["id"], r"^opc_\d{13}$")
        self.assertEqual(set(a.origins), {None}, "no Origin header is sent")

    def test_secret_bearing_requests_prove_the_endpoint_first(self):
        a = self.auto
        rc, out, err = self.ctrl("--self", "-p", "hunter2", "--json")
        self.assertEqual(rc, 0, (out, err))
        self.assertEqual(err, "[orv_ctrl] warning: -p is legacy and insecure; prefer --password-stdin\n")
        # self on its own connection, then handshake and command on one other.
        self.assertEqual(a.methods(1), ["self"])
        self.assertEqual(a.methods(2), ["trust.handshake", "self"])
        handshake = a.requests[1][1]
        self.assertRegex(handshake["id"], r"^opc_trust_\d+$")
        self.assertEqual(handshake["params"], {"instanceId": a.instance_id, "pid": a.pid, "startedAt": a.started_at,
                                               "port": a.port, "automationSecret": a.secret})
        self.assertRegex(a.requests[2][1]["id"], r"^opc_cmd_\d+$")
        self.assertNotIn(a.secret, out + err)
        self.assertNotIn("hunter2", out)

        # Login codes and the trusted connection.
        a.handlers["profile.login"] = lambda r, c: error(r["id"], 401, "AUTH_FAILED")
        rc, out, _ = self.ctrl("--profile-login", "--profile-guid", "g", "--json")
        self.assertEqual(rc, -24)
        del a.handlers["profile.login"]
        rc, out, _ = self.ctrl("--profile-login", "--profile-guid", "g")
        self.assertEqual(rc, 0, out)
        rc, _, err = self.ctrl("--profile-two-step-auth", "--two-step-value-stdin", "--json", input_text="123456\n")
        self.assertEqual(rc, 0)
        self.assertEqual(a.requests[-1][1]["params"], {"mode": "code", "verificationValue": "123456"})
        self.assertEqual(err, "")

    def test_trust_failures_send_no_secret(self):
        a = self.auto
        reg = self.fx.registry
        sleeper = subprocess.Popen(["sleep", "30"])
        try:
            cases = [
                (a.entry(automationSecret=None), "TRUST_AUTOMATION_SECRET_MISSING", None),
                (a.entry(automationSecret="  "), "TRUST_AUTOMATION_SECRET_MISSING", None),
                (a.entry(startedAt="2026-12-19T10:00:01Z"), "TRUST_ENDPOINT_IDENTITY_MISMATCH",
                 {"expected": {"instanceId": a.instance_id, "pid": a.pid, "port": a.port,
                               "startedAt": "2026-12-19T10:00:01Z"},
                  "actual": {"instanceId": a.instance_id, "pid": a.pid, "port": a.port, "startedAt": a.started_at}}),
                # Same identity, but the process named does not own the port.
                (a.entry(pid=sleeper.pid), "TRUST_PROCESS_IDENTITY_INVALID", {"pid": sleeper.pid}),
            ]
            for entry, code, details in cases:
                with self.subTest(code=code, entry=entry.get("pid")):
                    if code == "TRUST_PROCESS_IDENTITY_INVALID":
                        a.self_result["pid"] = sleeper.pid
                    reg.instances(entry)
                    a.requests.clear()
                    rc, out, _ = self.ctrl("--profile-login", "--profile-guid", "g", "--json")
                    self.assertEqual(rc, -34)
                    body = json.loads(out)
                    self.assertEqual(body["error"], "TRUST_VERIFICATION_FAILED")
                    self.assertEqual(body["code"], code)
                    if details:
                        self.assertEqual(body["details"], details)
                    self.assertNotIn("trust.handshake", a.methods())
                    self.assertNotIn("profile.login", a.methods())
            a.self_result["pid"] = a.pid
            # A self reply without port matches nothing; a pid as digits does.
            a.self_result.pop("port")
            reg.instances(a.entry())
            rc, out, _ = self.ctrl("--list-views", "-p", "x", "--json")
            self.assertEqual((rc, json.loads(out)["details"]["actual"]["port"]), (-34, 0))
        finally:
            sleeper.kill()
            sleeper.wait()

    def test_pid_as_text_and_refused_handshake(self):
        a = self.auto
        a.self_result["pid"] = str(a.pid)
        a.handlers["trust.handshake"] = lambda r, c: error(r["id"], 403, "TRUST_HANDSHAKE_IDENTITY_MISMATCH", trust=True)
        rc, out, _ = self.ctrl("--profile-login", "--profile-guid", "g")
        self.assertEqual(rc, -1)
        self.assertTrue(out.startswith("[orv_ctrl] status=403 body="), out)
        self.assertEqual(a.methods(2), ["trust.handshake"], "the login is not sent")

    def test_transport_ids_and_time_outs(self):
        a = self.auto
        a.handlers["views.list"] = lambda r, c: None
        a.handlers["emaps.list"] = lambda r, c: {"id": "other", "result": {"x": 1}}
        start = time.monotonic()
        rc, out, _ = self.ctrl("--list-views")
        self.assertEqual((rc, out), (-1, '[orv_ctrl] status=0 body={"code":"JSON_RPC_TRANSPORT_FAILED"}\n'))
        self.assertGreater(time.monotonic() - start, 4.5)
        self.assertEqual(self.ctrl("--list-emaps")[0], -1, "a reply with another id is no answer")
        # On the trusted connection a frame for another id is passed over
        # and the expected one still taken.
        a.handlers["cameras.list"] = lambda r, c: [{"id": "opc_cmd_0", "result": {"wrong": 1}},
                                                    {"id": r["id"], "result": {"right": 1}}]
        rc, out, _ = self.ctrl("--list-cameras", "-p", "x", "--json")
        self.assertEqual((rc, out), (0, '{"right":1}\n'))


class CtrlInteractiveTest(PeerTestCase):
    PROMPT = "orv_ctrl> "

    def session(self, lines, *args):
        rc, out, err = run_ctrl(["--interactive", *args], self.fx.env, "".join(l + "\n" for l in lines))
        return rc, out, err

    def answers(self, out):
        """The output split at the prompts: what each line printed."""
        parts = out.replace("orv_ctrl(disconnected)> ", self.PROMPT).split(self.PROMPT)
        self.assertEqual(parts[0], "")
        return [p for p in parts[1:]]

    def test_lines_of_a_session(self):
        rc, out, err = self.session(["help", "--self", '{"jsonrpc":"2.0","method":"health","id":7}', "QUIT", "",
                                     "--self --pid 1234", "{not json", "--list", "--state --json", "exit", "--self"])
        self.assertEqual(rc, 0)
        a = self.answers(out)
        self.assertEqual(a[0], "Interactive commands:\n  help               show this help\n"
                               "  quit / exit        leave interactive mode\n"
                               "  <cli flags>        e.g. --self, --state, --list-windows\n"
                               "  { ... }            raw JSON-RPC request\n")
        self.assertTrue(a[1].startswith("[orv_ctrl] status=200 body={"), a[1])
        # A numeric id is answered as its decimal text by the client's server.
        self.assertEqual(a[2], '[orv_ctrl] status=200 body={"method":"health","params":{},"status":"ok"}\n')
        self.assertEqual(a[3], "[orv_ctrl] invalid command\n")
        self.assertEqual(a[4], "", "an empty line only prompts again")
        self.assertTrue(a[5].startswith("[orv_ctrl] status=200"), "the instance chosen at start is asked")
        self.assertEqual(a[6], "[orv_ctrl] invalid raw JSON input\n")
        self.assertEqual(a[7], "[orv_ctrl] Use 'help' for available commands. Instance discovery is not available "
                               "inside interactive mode.\n")
        self.assertTrue(a[8].startswith("[orv_ctrl] status=200"), "--json on a line changes nothing")
        self.assertEqual(a[9:], [""], "exit ends the session at its prompt")
        self.assertEqual(self.auto.connections, 1)
        ids = [r["id"] for _, r in self.auto.requests if r.get("method") in ("self", "state")]
        self.assertEqual([i.rsplit("_", 1)[1] for i in ids], ["1", "2", "3"])
        self.assertRegex(ids[0], r"^opc_\d{13}_1$")
        raw = [r for _, r in self.auto.requests if r.get("method") == "health"][0]
        self.assertEqual(raw, {"jsonrpc": "2.0", "method": "health", "id": 7}, "raw requests travel unchanged")

    def test_json_mode_texts(self):
        rc, out, err = self.session(["help", "{1}", "--bogus", "--list", '{"method":"x"}'], "--json")
        self.assertEqual(rc, 0)
        a = self.answers(out)
        self.assertEqual(a[:4], [
            '{"result":"INTERACTIVE_HELP","commands":["help","quit","exit","<cli flags>","<raw-json>"]}\n',
            '{"error":"INSTANCE_BAD_ARG","message":"Raw JSON must be a valid JSON object"}\n',
            '{"error":"INSTANCE_BAD_ARG"}\n',
            '{"result":"INTERACTIVE_HELP","message":"Use \'help\' for available commands. Instance discovery is not '
            'available inside interactive mode."}\n'])
        # A raw request without id takes the first answer (the peer echoes "").
        self.assertEqual(json.loads(a[4])["method"], "x")

    def test_reconnect_and_one_resend_after_a_close(self):
        a = self.auto
        a.handlers["state"] = lambda r, c: "close" if c == 1 else {"id": r["id"], "result": {"again": c}}
        a.handlers["windows.list"] = lambda r, c: [{"id": r["id"], "result": {"n": c}}, "close"]
        rc, out, err = self.session(["--state", "--list-windows", "--self"], "--json")
        self.assertEqual(rc, 0)
        answers = self.answers(out)
        self.assertEqual(answers[0], '{"again":2}\n')
        self.assertEqual(answers[1], '{"n":2}\n')
        self.assertIn('"pid"', answers[2])
        self.assertEqual(err.count('{"info":"INTERACTIVE_RECONNECT","message":"Attempting reconnect"}\n'), 2)
        self.assertEqual(a.methods(1), ["state"])
        self.assertEqual(a.methods(2), ["state", "windows.list"])
        self.assertEqual(a.methods(3), ["self"], "the server closed while the user typed: reconnect, then send")

    def test_time_out_is_not_resent(self):
        self.auto.handlers["views.list"] = lambda r, c: None
        rc, out, err = self.session(['{"jsonrpc":"2.0","method":"views.list","id":"zz"}'])
        self.assertEqual(rc, 0)
        self.assertEqual(self.answers(out)[0], '[orv_ctrl] status=0 body={"code":"JSON_RPC_TRANSPORT_FAILED"}\n')
        self.assertEqual(self.auto.methods(), ["views.list"], "a command that may have run is not sent twice")

    def test_login_proves_the_endpoint_and_trusts_its_connection(self):
        a = self.auto
        rc, out, err = self.session(["--profile-login --profile-guid g", "--profile-login --profile-guid g"])
        self.assertEqual(rc, 0)
        self.assertTrue(all(x.startswith("[orv_ctrl] status=200") for x in self.answers(out)[:2]), out)
        self.assertEqual(a.methods(1), ["trust.handshake", "profile.login", "trust.handshake", "profile.login"])
        self.assertEqual(a.methods(2), ["self"])
        self.assertNotIn(a.secret, out + err)

        a.requests.clear()
        a.handlers["trust.handshake"] = lambda r, c: error(r["id"], 403, "TRUST_HANDSHAKE_IDENTITY_MISMATCH", trust=True)
        rc, out, _ = self.session(['{"jsonrpc":"2.0","method":"profile.login","id":"L","params":{"profileGuid":"g"}}'],
                                  "--json")
        body = json.loads(self.answers(out)[0])
        self.assertEqual(body["code"], "TRUST_HANDSHAKE_FAILED")
        self.assertEqual(body["message"], "Interactive trust handshake failed")
        self.assertEqual(body["details"]["data"]["statusHint"], 403)
        self.assertNotIn("profile.login", a.methods())

        a.handlers.pop("trust.handshake")
        self.fx.registry.instances(a.entry(startedAt="2026-01-01T00:00:00Z"))
        a.requests.clear()
        rc, out, _ = self.session(["--profile-login --profile-guid g"], "--json")
        self.assertEqual(json.loads(self.answers(out)[0])["code"], "TRUST_ENDPOINT_IDENTITY_MISMATCH")
        self.assertEqual(a.methods(), ["self"], "no secret goes to an endpoint that is not the listed one")

    def test_first_connection_failure(self):
        self.fx.registry.instances(self.auto.entry(port=free_port()))
        self.assertEqual(self.session(["--self"]), (-1, "[orv_ctrl] interactive connection failed\n", ""))
        rc, out, _ = self.session([], "--json")
        self.assertEqual((rc, out), (-1, '{"error":"JSON_RPC_TRANSPORT_FAILED","message":"Unable to connect '
                                         'interactive WebSocket"}\n'))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


if __name__ == "__main__":
    unittest.main()
