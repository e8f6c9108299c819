"""Runs the simulator program as tests and the C++ fixture do: a child
process on free loopback ports, found through its READY line, stopped with
SIGTERM. Also small blocking HTTP helpers."""

from __future__ import annotations

import asyncio
import base64
import http.client
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SIM_DIR = os.path.dirname(HERE)
sys.path.insert(0, SIM_DIR)

TEST_SCENARIO = os.path.join(HERE, "core_scenario.json")
READY_TIMEOUT = 90.0  # about 1.5 s alone; the bound is for a machine busy with other tests and builds


def b64(text: str) -> str:
    return base64.b64encode(text.encode()).decode()


class Simulator:
    def __init__(self, scenario: str = TEST_SCENARIO, extra=()):
        self.state = tempfile.mkdtemp(prefix="orvsim-test-")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SIM_DIR, "orvsim.py"), "--scenario", scenario,
             "--state-dir", self.state, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + READY_TIMEOUT
        line = ""
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if line.startswith("SIMULATOR READY "):
                break
            if not line and self.proc.poll() is not None:
                raise RuntimeError("simulator ended: " + self.proc.stderr.read())
        else:
            self.stop()
            raise RuntimeError("simulator did not get ready")
        self.ready = json.loads(line[len("SIMULATOR READY "):])
        self.http_port = self.ready["http"]
        self.https_port = self.ready["https"]
        self.control_port = self.ready["control"]
        self.ca = self.ready["ca"]

    def ports(self, server: str) -> dict:
        return self.ready["servers"][server]

    def stop(self) -> int:
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        for f in (self.proc.stdout, self.proc.stderr):
            f.close()
        # Its state folder (media it made, its files) goes with it: a run of
        # the suite started some eighty of them, 16 MB each.
        shutil.rmtree(self.state, ignore_errors=True)
        return self.proc.returncode

    # -- HTTP -----------------------------------------------------------------
    def request(self, method, target, body=None, headers=None, server="nvr1", tls=False, host="127.0.0.1"):
        port = self.ports(server)["https" if tls else "http"]
        if tls:
            ctx = ssl.create_default_context(cafile=self.ca)
            conn = http.client.HTTPSConnection(host, port, timeout=10, context=ctx)
        else:
            conn = http.client.HTTPConnection(host, port, timeout=10)
        try:
            conn.request(method, target, body=body, headers=headers or {})
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()

    def control(self, method, path, obj=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.control_port, timeout=10)
        try:
            body = json.dumps(obj) if obj is not None else None
            conn.request(method, path, body=body, headers={"Content-Type": "application/json"} if body else {})
            r = conn.getresponse()
            data = r.read()
            return r.status, json.loads(data) if data else None
        finally:
            conn.close()

    def login(self, user="admin", password="admin", server="nvr1") -> str:
        st, _, body = self.request("POST", "/cgi-bin/authLogin.cgi",
                                   f"user={user}&serviceKey=1&pwd={urllib.parse.quote(b64(password), safe='')}",
                                   {"Content-Type": "application/x-www-form-urlencoded"}, server=server)
        text = body.decode()
        assert st == 200, text
        start = text.index("<authSid><![CDATA[") + len("<authSid><![CDATA[")
        return text[start:text.index("]]", start)]

    def raw(self, data: bytes, server="nvr1", half_close=True, timeout=10.0) -> bytes:
        """Sends bytes on a fresh connection and reads until the server closes."""
        import socket
        s = socket.create_connection(("127.0.0.1", self.ports(server)["http"]), timeout=timeout)
        try:
            s.sendall(data)
            if half_close:
                s.shutdown(socket.SHUT_WR)
            out = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return out
                out += chunk
        finally:
            s.close()


class SimulatorTestCase(unittest.TestCase):
    """One simulator on the test scenario, shared by the cases of a class."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator()

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()


def xml_field(text: str, name: str):
    tag = f"<{name}><![CDATA["
    if tag not in text:
        return None
    start = text.index(tag) + len(tag)
    return text[start:text.index("]]>", start)]


def run_async(coro, timeout=20.0):
    return asyncio.run(asyncio.wait_for(coro, timeout))
