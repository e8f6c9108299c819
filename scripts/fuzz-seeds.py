#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz programs from the simulator's answers.

    scripts/fuzz-seeds.py [group...]   (run by `scripts/fuzz.sh seeds [group...]`)

Starts the simulator (demo and core scenarios, and its transcoding peer),
asks what the client and the engine ask, and stores the answers as small
seed files in each deliverable's tests/fuzz/seeds/<program>/. Frames are
kept whole in their header but cut to a short payload (the header's size
made to match), so that every seed stays a few kilobytes. The JSON fixtures
of the server-data tests are added as they are. Also: small recording files
from the simulator's file writer, what a real nats-server sends the client
(cut into pieces of several sizes), and the automation tests' requests.
Groups (all without arguments): simulator, transcode, recording, nats,
automation, getstream, snapshot, legacy.

The get-stream, snapshot and legacy-reply programs' groups keep the
simulator's answers whole:

* getstream: the playback get-stream answers of each form the engine
  gathers: GOP v2 (open2), GOP v1 (open), the maker's frames (data type 3)
  and the first generation's frames (/cgi-bin/zplay.cgi), each of a channel
  with AAC sound, of a fisheye channel (H.265, the group's codec data) and of
  a channel with B-frames; an answer that reaches the present (open later);
  and refusals (an unknown session, no sign-in, nothing recorded).
* snapshot: the snapshot and announcement answers: JPEG, the maker's key
  frame and a GOP, of both generations.
* legacy: the legacy servers' initial information and quick status texts,
  one scrambled line alone, a refusal.

For getstream and snapshot the simulator runs on 127.0.0.1
(simulator/tests/simharness.py) on a small scenario written here: 32 x 32
pictures at 5 frames a second, 8 kHz sound, recordings at a fixed time, so
that an answer of two groups and its end marker stays a few kilobytes and
every run writes the same bytes (the open-later answers excepted: they end
at the present). An answer is kept whole up to its end marker: the get
streams are opened with an end time two groups on, and each seed is the head
and those groups (or frames) and the marker. Each fuzz program hands a seed
to its connections as the peer's whole answer, so a seed is exactly what the
server sent. legacy asks the simulator's own legacy scenario.

No seed is written over 16384 bytes (fuzz.sh's -max_len). Seeds written by
hand (the request texts and log lines the redactions see, the first
get-stream, snapshot and legacy-reply seeds) live beside these and are left
alone.
"""

from __future__ import annotations

import asyncio
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "simulator", "tests"))

from simharness import Simulator, b64, run_async  # noqa: E402
from orvsim import media, ovxfile, transcode, websocket  # noqa: E402
from orvsim.context import Context  # noqa: E402

ZPLAYER = os.path.join(ROOT, "libzplayer", "tests", "fuzz", "seeds")
CLIENT = os.path.join(ROOT, "orv_app", "client", "tests", "fuzz", "seeds")
AUTOMATION_TESTS = os.path.join(ROOT, "orv_app", "client", "automation", "tests")
COMMON = os.path.join(ROOT, "orv_app", "common", "tests", "fuzz", "seeds")
DEMO = os.path.join(ROOT, "simulator", "scenarios", "demo.json")
LEGACY_SCENARIO = os.path.join(ROOT, "simulator", "scenarios", "legacy.json")

PAYLOAD_CUT = 1024   # payload bytes kept per frame
STREAM_FRAMES = 6    # frames kept per live answer

# scripts/fuzz.sh runs with -max_len=16384: a longer seed would be cut.
MAX_SEED = 16384

# Center credentials of the core scenario (as its tests use them).
CENTER_CLIENT = "0123456789abcdef0123456789abcdef"
CENTER_SECRET = "fedcba9876543210fedcba9876543210"
CENTER_PASSWORD = "c+/=pass"

written = 0


def save(folder: str, name: str, data: bytes | str) -> None:
    global written
    if isinstance(data, str):
        data = data.encode()
    if len(data) > MAX_SEED:
        raise RuntimeError(f"seed {name} is {len(data)} bytes, over {MAX_SEED}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    written += 1


def cut_frame(header: bytes, payload: bytes) -> bytes:
    """Header and at most PAYLOAD_CUT payload bytes, the size field made to match."""
    payload = payload[:PAYLOAD_CUT]
    return header[:52] + struct.pack("<I", len(payload)) + payload


def recv_exact(sock: socket.socket, n: int) -> bytes:
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError(f"closed after {len(data)} of {n} bytes")
        data += chunk
    return data


def read_line(sock: socket.socket) -> bytes:
    line = b""
    while not line.endswith(b"\n"):
        chunk = sock.recv(1)
        if not chunk:
            break
        line += chunk
    return line


def live_answer(port: int, request: bytes, return_code_line: bool, frames_by_fourcc: dict) -> bytes:
    """Status and header lines, the return-code line and the first frames of one answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        s.sendall(request)
        head = b""
        while True:
            line = read_line(s)
            head += line
            if line in (b"\r\n", b"\n", b""):
                break
        if not head.split(b" ", 2)[1].startswith(b"200"):
            return head + s.recv(65536)
        if return_code_line:
            line = read_line(s)
            head += line
            if int(line) < 0:
                return head
        out = head
        for _ in range(STREAM_FRAMES):
            header = recv_exact(s, 56)
            (size,) = struct.unpack("<I", header[52:56])
            payload = recv_exact(s, size)
            frame = cut_frame(header, payload)
            out += frame
            fourcc = header[:4]
            key = struct.unpack("<I", header[4:8])[0] != 0
            extended = struct.unpack("<I", header[48:52])[0] != 0
            frames_by_fourcc.setdefault((fourcc, key, extended), frame)
        return out


def live_seeds(sim: Simulator) -> None:
    sid = sim.login()
    port = sim.ports("nvr1")["http"]
    frames: dict = {}
    folder = os.path.join(ZPLAYER, "live_stream")
    # The first input byte picks the generation: 0 first, 1 second, 2 third.
    asks = {
        "gen2_ch1": (1, f"/orvpro/streaming/getstream.cgi?ch=1&stream_id=1&sid={sid}", True),
        "gen2_ch2_h265": (1, f"/orvpro/streaming/getstream.cgi?ch=2&stream_id=0&sid={sid}", True),
        "gen3_ch3_g711": (2, f"/orvpro/streaming/getstream.cgi?ch=3&stream_id=0&sid={sid}", True),
        "gen2_ch4_fisheye": (1, f"/orvpro/streaming/getstream.cgi?ch=4&stream_id=0&sid={sid}", True),
        "gen2_refused": (1, "/orvpro/streaming/getstream.cgi?ch=1&stream_id=0&sid=unknown", True),
        "gen2_no_channel": (1, f"/orvpro/streaming/getstream.cgi?ch=99&stream_id=0&sid={sid}", True),
        "gen1_ch1": (0, "/cgi-bin/getstream.cgi?ch=1&stream_id=1", False),
        "gen1_unauthorized": (0, "/cgi-bin/getstream.cgi?ch=1&stream_id=0", False),
    }
    for name, (selector, target, rc_line) in asks.items():
        auth = "" if name == "gen1_unauthorized" else "Authorization: Basic " + b64("admin:admin") + "\r\n"
        request = f"GET {target} HTTP/1.0\r\nHost: 127.0.0.1\r\n{auth if not rc_line else ''}\r\n".encode()
        save(folder, name, bytes([selector]) + live_answer(port, request, rc_line, frames))
    folder = os.path.join(ZPLAYER, "live_frames")
    for (fourcc, key, extended), frame in frames.items():
        name = f"{fourcc.decode(errors='replace').strip()}_{'key' if key else 'delta'}{'_ext' if extended else ''}"
        save(folder, name, frame)
    # Raw pictures, described by the header alone.
    for code in (b"I420", b"NV12"):
        save(folder, code.decode(), media.pack_frame_header(code, True, 16, 8, 1700000000000, 16 * 8 * 3 // 2) +
             bytes(16 * 8 * 3 // 2))


def notice_request(ntype: int, action: int, sid: str) -> str:
    reason = {"action": action, "type": ntype, "command_id": str(uuid.uuid4()), "sid": sid, "token": "",
              "zsauth_type": 0, "client_ip": "127.0.0.1"}
    return json.dumps({"server": {"notice_reason": reason}})


def notice_seeds(sim: Simulator) -> None:
    sid = sim.login()
    folder = os.path.join(CLIENT, "serverdata")
    chain = [(0, 0), (10, 0), (17, 0), (2, 0), (20, 20000), (18, 18000), (24, 0), (24, 24001), (26, 0),
             (6, 6001), (5, 5000), (7, 7000), (12, 12001), (12, 0), (3, 0)]

    async def go():
        ws = await websocket.connect("127.0.0.1", sim.ports("nvr1")["http"], "/orvpro/ardun/", "notify-protocol")
        for t, a in chain:
            await ws.send_text(notice_request(t, a, sid))
            save(folder, f"notice_{t}_{a}.json", await asyncio.wait_for(ws.recv(), 10))
        await ws.send_text("not json")
        save(folder, "notice_error.json", await asyncio.wait_for(ws.recv(), 10))
        await ws.close()

    run_async(go())
    st, _, body = sim.request("GET", "/orventry")
    save(folder, "orventry.json", body)
    fixtures = os.path.join(ROOT, "orv_app", "client", "tests", "fixtures", "serverdata")
    for name in sorted(os.listdir(fixtures)):
        shutil.copyfile(os.path.join(fixtures, name), os.path.join(folder, "fixture_" + name))


def signin_seeds(sim: Simulator) -> None:
    folder = os.path.join(CLIENT, "signin_xml")
    form = {"Content-Type": "application/x-www-form-urlencoded"}
    for name, body in {
        "admin": "user=admin&serviceKey=1&pwd=" + urllib.parse.quote(b64("admin"), safe=""),
        "wrong_password": "user=admin&serviceKey=1&pwd=" + urllib.parse.quote(b64("nope"), safe=""),
        "unknown_user": "user=nobody&serviceKey=1&pwd=" + urllib.parse.quote(b64("x"), safe=""),
        "no_password": "user=admin&serviceKey=1",
    }.items():
        st, _, data = sim.request("POST", "/cgi-bin/authLogin.cgi", body, form)
        save(folder, name + ".xml", data)
        if name == "admin":
            # The engine reads the session id from the whole answer, headers too.
            raw = sim.raw(f"GET /cgi-bin/authLogin.cgi?{body} HTTP/1.0\r\n\r\n".encode())
            save(os.path.join(ZPLAYER, "session_replies"), "authlogin_answer.txt", raw)


def center_seeds(sim: Simulator) -> None:
    folder = os.path.join(ZPLAYER, "session_replies")
    form = {"Content-Type": "application/x-www-form-urlencoded"}
    enc = urllib.parse.quote(b64(CENTER_PASSWORD), safe="")
    body = (f"grant_type=password&username=cadmin&password={enc}&client_id={CENTER_CLIENT}"
            f"&client_secret={CENTER_SECRET}&computer_name=PC")
    st, _, token = sim.request("POST", "/orvcenter/auth/token", body, form, server="center")
    save(folder, "center_token.json", token)
    save(os.path.join(CLIENT, "serverdata"), "center_token.json", token)
    st, _, refused = sim.request("POST", "/orvcenter/auth/token", body.replace(enc, "eA%3D%3D"), form,
                                 server="center")
    save(folder, "center_token_refused.json", refused)
    save(os.path.join(CLIENT, "serverdata"), "center_token_refused.json", refused)
    access = json.loads(token)["access_token"]
    st, _, history = sim.request("GET", "/orvcenter/failover/get_history?orvcenter_token=" +
                                 urllib.parse.quote("Bearer " + access), server="center")
    save(folder, "failover_history_empty.json", history)
    # The same reply with entries, in the form the Center gives them.
    entry = {"spare_server_mode": "ORVPRO", "spare_server_ipaddr": "10.0.0.9", "spare_server_port": 8080,
             "server_web_prefix": "/orvpro", "spare_autonomy_id": "sp1", "start_time": 1700000000,
             "end_time": 1700003600}
    doc = json.loads(history)
    doc["datas"] = [{"failover_history": [entry, dict(entry, spare_server_port=443, end_time=1700007200.5)]}]
    save(folder, "failover_history.json", json.dumps(doc))
    st, _, unauthorized = sim.request("GET", "/orvcenter/failover/get_history?orvcenter_token=x", server="center")
    save(folder, "failover_history_unauthorized.json", unauthorized)


def transcode_seeds() -> None:
    state = tempfile.mkdtemp(prefix="fuzz-seeds-tc-")
    ctx = Context(None, state)
    loop = asyncio.new_event_loop()
    thread = threading.Thread(target=loop.run_forever, daemon=True)
    thread.start()
    cache = media.MediaCache(os.environ.get("ORVSIM_CACHE") or os.path.join(state, "cache"))
    peer = asyncio.run_coroutine_threadsafe(transcode.start_peer(ctx, cache=cache), loop).result(20)
    control = os.path.join(ZPLAYER, "transcode_protocol")
    stream = os.path.join(ZPLAYER, "transcode_stream")
    try:
        def command(name, obj):
            data = (obj if isinstance(obj, str) else json.dumps(obj)).encode()
            with socket.create_connection(("127.0.0.1", peer.control_port), timeout=10) as s:
                s.sendall(struct.pack("<I", len(data)) + data)
                (n,) = struct.unpack("<I", recv_exact(s, 4))
                reply = recv_exact(s, n)
            save(control, name + ".json", reply)
            return json.loads(reply)

        sid = command("create", {"cmd": "create"})["sess_id"]
        command("option", {"cmd": "mts_cmd", "sess_id": sid, "mts_cmd": {"cmd": "set", "opt": "fps",
                                                                          "val": {"denominator": 2}}})
        command("touch", {"cmd": "touch", "sess_id": sid})
        command("unknown_session", {"cmd": "touch", "sess_id": "nobody"})
        # The stream: the session code, then per frame its code, header and payload.
        with socket.create_connection(("127.0.0.1", peer.stream_port), timeout=10) as s:
            s.sendall(struct.pack("<I", len(sid)) + sid.encode())
            answer = recv_exact(s, 4)
            for n in range(3):
                payload = bytes([0, 0, 0, 1, 0x65 if n == 0 else 0x41]) + bytes(range(40))
                s.sendall(media.pack_frame_header(b"Q264", n == 0, 320, 240, 1700000000000 + 40 * n,
                                                  len(payload)) + payload)
                code = recv_exact(s, 4)
                answer += code
                if struct.unpack("<I", code)[0] != 0:
                    continue
                header = recv_exact(s, 56)
                (size,) = struct.unpack("<I", header[52:56])
                answer += cut_frame(header, recv_exact(s, size))
            save(stream, "echo", answer)
        with socket.create_connection(("127.0.0.1", peer.stream_port), timeout=10) as s:
            s.sendall(struct.pack("<I", 6) + b"nobody")
            save(stream, "refused", recv_exact(s, 4))
        command("close", {"cmd": "close", "sess_id": sid})
    finally:
        asyncio.run_coroutine_threadsafe(peer.close(), loop).result(10)
        loop.call_soon_threadsafe(loop.stop)
        thread.join(5)
        shutil.rmtree(state, ignore_errors=True)


def recording_file_seeds() -> None:
    """Small recording files as the exports write them, each kind of audio."""
    folder = os.path.join(ZPLAYER, "recording_file")
    cache = media.MediaCache(os.environ.get("ORVSIM_CACHE"))
    # 64x48 at 10 frames a second, two groups of five: a few kilobytes.
    plain = [(u.data, u.key) for u in cache.video(media.VideoSpec(width=64, height=48, fps=10, gop=5,
                                                                  seconds=1)).units]
    bframes = [(u.data, u.key) for u in cache.video(media.VideoSpec(width=64, height=48, fps=10, gop=5,
                                                                    seconds=1, bframes=2)).units]
    aac = cache.audio(media.AudioSpec(codec="aac", sample_rate=8000, seconds=1)).frames[:6]
    pcm = [chunk[:320] for chunk in ovxfile.pcm_chunks(8000, 1)[:6]]
    rows = {
        "faac": (plain, "faac", aac, {}),
        "faac_fillers": (plain, "faac", aac, {"filler_every": 3}),
        "0aac_bframes": (bframes, "0aac", aac, {}),
        "pcm": (plain, "pcm", pcm, {}),
        "video_only": (plain, None, None, {}),
        # An index that lists a late chunk early, so that reading adds entries.
        "stale_video": (plain, "pcm", pcm, {"stale_index": ("video", 4)}),
        "stale_audio": (plain, "faac", aac, {"stale_index": ("audio", 3)}),
        "zero_rate": (plain, "faac", aac, {"zero_audio": "rate"}),
    }
    for name, (video, kind, audio, extra) in rows.items():
        save(folder, name + ".ovx", ovxfile.build_ovx(video, 64, 48, 10, audio_kind=kind, audio_frames=audio,
                                                      sample_rate=8000, **extra))
    # An audio stream header claiming 0x7FFFFFFF frames: each packet's share
    # of the duration is then beyond any int (the reader once converted it
    # unchecked; the checker of a float-to-int overflow sees it from the seed).
    endless = bytearray(ovxfile.build_ovx(plain, 64, 48, 10, audio_kind="faac", audio_frames=aac, sample_rate=8000))
    auds = endless.find(b"auds")
    endless[auds + 32:auds + 36] = (0x7FFFFFFF).to_bytes(4, "little")
    save(folder, "faac_endless_audio.ovx", bytes(endless))


def nats_session(port: int, sends: list, settle: float = 0.3) -> bytes:
    """Everything a nats-server sends a client that sends `sends` in turn."""
    received = b""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.settimeout(settle)

        def drain():
            nonlocal received
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        return False
                    received += chunk
            except socket.timeout:
                return True

        drain()
        for data in sends:
            if isinstance(data, float):
                time.sleep(data)   # long enough for the server's own PING
            else:
                s.sendall(data)
            if not drain():
                break
    return received


def nats_seeds() -> None:
    """What a real nats-server sends the client, cut into pieces of several sizes.

    The sessions subscribe as the fuzz program's client does (sid 1 "a.b",
    sid 2 "q.c" in queue "grp", sid 3 a request's inbox), so the messages
    reach its callbacks.
    """
    folder = os.path.join(CLIENT, "nats_reader")
    state = tempfile.mkdtemp(prefix="fuzz-seeds-nats-")
    config = os.path.join(state, "nats.conf")
    with open(config, "w") as f:
        f.write('listen: 127.0.0.1:-1\nping_interval: "1s"\nmax_payload: 4096\n'
                'authorization { token: "fuzz-token" }\n')
    server = subprocess.Popen(["nats-server", "-c", config], stderr=subprocess.PIPE, text=True)
    try:
        port = 0
        deadline = time.monotonic() + 15
        while not port and time.monotonic() < deadline:
            line = server.stderr.readline()
            match = re.search(r"Listening for client connections on 127\.0\.0\.1:(\d+)", line)
            if match:
                port = int(match.group(1))
        if not port:
            raise RuntimeError("nats-server did not start")

        def connect(token: str, pedantic: bool = True) -> bytes:
            options = {"verbose": True, "pedantic": pedantic, "headers": True, "no_responders": True,
                       "protocol": 1, "name": "zolt-nats", "lang": "cpp", "auth_token": token}
            return b"CONNECT " + json.dumps(options, separators=(",", ":")).encode() + b"\r\n"

        header = b"NATS/1.0\r\nX-Key: value\r\n\r\n"
        sessions = {
            "messages": [
                connect("fuzz-token"), b"SUB a.b 1\r\n", b"SUB q.c grp 2\r\n", b"SUB _INBOX.fz 3\r\n",
                b"UNSUB 3 1\r\n", b"PUB a.b 5\r\nhello\r\n", b"PUB a.b reply.to 7\r\nab\r\ncde\r\n",
                b"HPUB a.b %d %d\r\n%sworld\r\n" % (len(header), len(header) + 5, header),
                b"PUB a.b 5\r\nunsub\r\n", b"PUB r.s _INBOX.fz 3\r\nask\r\n", b"PING\r\n",
                b"PUB q.c 5\r\nclose\r\n"],
            "ping_and_errors": [
                connect("fuzz-token"), b"SUB a.b 1\r\n", 1.5, b"PONG\r\n", b"PUB a..b 1\r\nx\r\n",
                b"PUB a.b 0\r\n\r\n", b"SUB a.b 1\r\n", b"BOGUS\r\n"],
            "authorization_violation": [connect("wrong-token")],
            "oversized_payload": [connect("fuzz-token"), b"SUB a.b 1\r\n", b"PUB a.b 5000\r\n"],
        }
        for name, sends in sessions.items():
            received = nats_session(port, sends)
            for cut in (0, 1, 9, 64):
                save(folder, f"{name}_cut{cut}", bytes([cut]) + received)
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(state, ignore_errors=True)


def automation_seeds() -> None:
    """Requests as the automation tests send them, one JSON-RPC request a line."""
    folder = os.path.join(CLIENT, "automation_requests")

    def request(method, params=None, rid="1"):
        body = {"jsonrpc": "2.0", "id": rid, "method": method}
        if params is not None:
            body["params"] = params
        return json.dumps(body, separators=(",", ":"))

    # The envelope table of automation_server_test, as it sends the texts.
    with open(os.path.join(AUTOMATION_TESTS, "automation_server_test.cpp"), encoding="utf-8") as f:
        source = f.read()
    table = source[source.index("TEST_F(Fixture, EnvelopeTable)"):]
    table = table[table.index("const Case cases[] = {"):]
    table = table[:table.index("\n    };")]
    envelopes = re.findall(r'\{R"\((.*?)\)", ', table)
    groups = {
        "envelopes": envelopes,
        "core": [request("health", {}, "h7"), request("self", {}, "s"), request("state", {}), request("log", {}),
                 request("health", {"names": ["a", "b"]}), request("health", None, 5)],
        "trust": [request("profile.login", {}),
                  request("trust.handshake", {"instanceId": "x"}),
                  request("trust.handshake", {"instanceId": "00000000-0000-0000-0000-000000000000", "pid": "12",
                                              "startedAt": "2026-01-01T00:00:00Z", "port": 1,
                                              "automationSecret": "0" * 32}),
                  request("profile.login", {"user": "admin", "password": "secret"})],
        "docs": [request("docs.index", {}), request("docs.guide", {}), request("docs.method", {"name": "health"}),
                 request("docs.method", {"names": ["health", "self"]}), request("docs.method", {"name": "ptz.move"}),
                 request("docs.method", {"name": "self", "sections": ["errors", "params"]})],
        "permissions": [request("ptz.move", {"channelId": 5}), request("ptz.move", {"channelId": "1"}),
                        request("ptz.move", {"channelId": True}), request("playback.live", {"channelId": None}),
                        request("playback.live", {}), request("playback.start", {"channelID": [1, 2]}),
                        request("export.start", {"cameraId": "2"}), request("load.camera", {"id": ["1", "2"]}),
                        request("load.view", {"viewId": "v1"}), request("load.emap", {"emapId": "e1"}),
                        request("bookmark.add", {"channelID": "1", "note": "id:99 elapsedMs:1\nforged"}),
                        request("bookmark.remove", {}), request("search.event", {"from": 0}),
                        request("cameras.add", {"ip": "10.0.0.1"}), request("playback.seek", {"guid": "g2"})],
        "handlers": [request("windows.activate.byIndex", {"index": 2.5}),
                     request("windows.activate.byIndex", {"index": 1e300}),
                     request("task.add", {"error": {"code": "X", "message": "m", "httpStatus": 418}}),
                     request("task.add", {"error": {"code": "Y", "message": "m", "httpStatus": "418"}}),
                     request("task.add", {"speed": -3, "id": [1, "b", True]})],
    }
    for name, lines in groups.items():
        save(folder, name + ".txt", "\n".join(lines))


# The get-stream, snapshot and legacy-reply programs' seeds: answers kept whole.

T0 = 1700000000000          # recordings start here (a whole second: the first generation's times)
FPS, GOP = 5, 3             # a group is 600 ms
GOP_MS = GOP * 1000 // FPS
GROUPS_KEPT = 2             # groups per get-stream answer
RECORDS_AT_MOST = 200       # records read per answer, should an end marker never come

V2_HEADER = struct.Struct("<4I")      # version, audio, status, payload size
V1_HEADER_SIZE = 76                   # payload size at 68, status at 72
FRAME_HEADER_SIZE = 56                # payload size at 52


def playback_streams(width: int = 32, height: int = 32, **extra) -> list:
    """A camera's streams 0 and 1, alike: snapshots ask for stream 0, playback
    for stream 1 (a first-generation server takes the number as it is)."""
    spec = {"codec": "h264", "width": width, "height": height, "fps": FPS, "gop": GOP, "seconds": 2, **extra}
    return [dict(spec, index=0), dict(spec, index=1)]


def playback_scenario() -> dict:
    closed = [[T0, T0 + 600000]]
    return {"name": "fuzz-seeds", "servers": [{
        "name": "nvr1", "type": 0, "prefix": "/orvpro", "version": "2.1.0.0",
        "users": [{"name": "admin", "password": "admin", "rights": {"admin": True}}],
        "cameras": [
            {"channel": 1, "name": "Sound", "audio": "aac", "audio_rate": 8000, "recordings": closed,
             "streams": playback_streams()},
            {"channel": 2, "name": "Fisheye", "fisheye": True, "fisheye_mount": 2, "recordings": closed,
             "streams": playback_streams(codec="h265")},
            {"channel": 3, "name": "B-frames", "recordings": closed,
             "streams": playback_streams(gop=6, bframes=2)},
            # Still recording: a get from shortly before now reaches the present.
            {"channel": 4, "name": "Now", "recordings": [[T0, 0]], "streams": playback_streams()},
        ]}]}


class Answer:
    """One request's answer, read as far as its reader needs."""

    def __init__(self, port: int, request: bytes):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.sock.sendall(request)
        self.data = b""
        self.at = 0

    def close(self) -> None:
        self.sock.close()

    def _more(self) -> bool:
        chunk = self.sock.recv(65536)
        self.data += chunk
        return bool(chunk)

    def take(self, n: int) -> bytes:
        while len(self.data) - self.at < n:
            if not self._more():
                raise ConnectionError(f"closed {len(self.data) - self.at} bytes short of {n}")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def take_until(self, *ends: bytes) -> bytes:
        while True:
            found = [i + len(e) for e in ends if (i := self.data.find(e, self.at)) >= 0]
            if found:
                return self.take(min(found) - self.at)
            if not self._more():
                raise ConnectionError("closed before " + " or ".join(repr(e) for e in ends))

    def rest(self) -> bytes:
        while self._more():
            pass
        return self.take(len(self.data) - self.at)

    def head(self) -> int | None:
        """Reads the status line, header block and error-code line. Returns the
        code, or None for a status other than 200 (read to the close)."""
        status = self.take_until(b"\r\n")
        if status.split(b" ")[1] != b"200":
            self.rest()
            return None
        self.take_until(b"\r\n\r\n\n", b"\n\n\n")
        return int(self.take_until(b"\n"))

    def gop_v2(self) -> bool:
        """One GOP v2 record; False for a status record (the end)."""
        _, _, status, size = V2_HEADER.unpack(self.take(V2_HEADER.size))
        if status != 0:
            return False
        self.take(size)
        return True

    def gop_v1(self) -> bool:
        header = self.take(V1_HEADER_SIZE)
        size, status = struct.unpack_from("<II", header, 68)
        self.take(size)
        return status == 0 and size > 0

    def frame(self) -> bool:
        """One maker frame; False for the empty frame that ends a stream."""
        (size,) = struct.unpack_from("<I", self.take(FRAME_HEADER_SIZE), 52)
        self.take(size)
        return size > 0

    def jpeg(self) -> None:
        """A JPEG picture: its text, time and size lines, then the bytes."""
        self.take_until(b"\n")
        self.take_until(b"\n")
        self.take(int(self.take_until(b"\n")))

    def kept(self) -> bytes:
        return self.data[:self.at]


def utc_text(ms: int) -> str:
    return time.strftime("%Y%m%d%H%M%S", time.gmtime(ms // 1000))


class PlaybackPeer:
    """The simulated recording server, asked as the engine asks it."""

    def __init__(self, sim: Simulator):
        self.sim = sim
        self.port = sim.ports("nvr1")["http"]
        self.sid = sim.login()
        self.basic = "Authorization: Basic " + b64("admin:admin") + "\r\n"

    def ask(self, target: str, basic: bool = False) -> Answer:
        auth = self.basic if basic else ""
        return Answer(self.port, f"GET {target} HTTP/1.0\r\nHost: 127.0.0.1\r\n{auth}\r\n".encode())

    def open(self, cmd: str, ch: int, start: int, end: int, data_type: int, gen1: bool = False) -> str | bytes:
        """A playback session id, or the refusing answer."""
        if gen1:
            target = (f"/cgi-bin/zplay.cgi?cmd={cmd}&query_type=2&ch={ch}&stream=1&start_time={utc_text(start)}"
                      f"&end_time={utc_text(end)}&recording_type=0&data_type={data_type}&ch_type=0")
        else:
            target = (f"/orvpro/apis/zplay.cgi?ver=v1&cmd={cmd}&query_type=0&ch={ch}&stream=1&start_time={start}"
                      f"&end_time={end}&recording_type=0&data_type={data_type}&ch_type=0&gop_mode=1"
                      f"&sid={self.sid}&direction=1")
        answer = self.ask(target, basic=gen1)
        try:
            code = answer.head()
            if code is None or code < 0:
                return answer.kept()
            return answer.take_until(b"\n").decode().strip()
        finally:
            answer.close()

    def get(self, session: str, read, gen1: bool = False) -> bytes:
        """The get answer's head, then `read` (one group or frame, False at the
        end marker) up to and with the marker."""
        target = (f"/cgi-bin/zplay.cgi?cmd=get&session={session}" if gen1 else
                  f"/orvpro/apis/zplay.cgi?ver=v1&cmd=get&session={session}&sid={self.sid}")
        answer = self.ask(target, basic=gen1)
        try:
            if answer.head() == 0:
                for _ in range(RECORDS_AT_MOST):
                    if not read(answer):
                        break
            return answer.kept()
        finally:
            answer.close()

    def picture(self, cmd: str, ch: int, start: int, data_type: int, gop_mode: int, gen1: bool = False) -> bytes:
        """A snapshot or announcement answer: the head and its one picture."""
        if gen1:
            target = (f"/cgi-bin/zplay.cgi?cmd={cmd}&ch={ch}&start_time={utc_text(start)}"
                      f"&end_time={utc_text(start + 3600000)}&recording_type=0&stream=0&ch_type=0"
                      f"&data_type={data_type}&gop_mode={gop_mode}")
        else:
            target = (f"/orvpro/apis/zplay.cgi?ver=v1&cmd={cmd}&ch={ch}&start_time={start}"
                      f"&end_time={start + 3600000}&recording_type=0&stream=0&ch_type=0&data_type={data_type}"
                      f"&etime_mode=1&gop_mode={gop_mode}&sid={self.sid}")
        answer = self.ask(target, basic=gen1)
        try:
            if answer.head() == 0:
                if data_type in (0, 2):
                    answer.jpeg()
                elif gop_mode == 1:
                    answer.gop_v1()
                else:
                    answer.frame()
            return answer.kept()
        finally:
            answer.close()


def start_playback_sim() -> tuple[Simulator, str]:
    state = tempfile.mkdtemp(prefix="fuzz-seeds-playback-")
    path = os.path.join(state, "scenario.json")
    with open(path, "w") as f:
        json.dump(playback_scenario(), f)
    return Simulator(path, ("--no-tls",)), state


def getstream_seeds(peer: PlaybackPeer) -> None:
    folder = os.path.join(ZPLAYER, "getstream")
    # (form, open command, data type, first generation, reader)
    forms = [("v2", "open2", 1, False, Answer.gop_v2), ("v1", "open", 1, False, Answer.gop_v1),
             ("maker", "open", 3, False, Answer.frame), ("gen1", "open", 1, True, Answer.frame)]
    # (channel, name, frames per group)
    channels = [(1, "aac", GOP), (2, "h265_fisheye", GOP), (3, "bframes", 6)]
    for form, cmd, data_type, gen1, read in forms:
        for ch, what, frames in channels:
            end = T0 + GROUPS_KEPT * frames * 1000 // FPS
            session = peer.open(cmd, ch, T0, end, data_type, gen1)
            if not isinstance(session, str):
                raise RuntimeError(f"open {form} ch{ch} refused: {session!r}")
            save(folder, f"{form}_{what}", peer.get(session, read, gen1))
    # From shortly before the present of a channel still recording: the
    # groups up to now, then the open-later status.
    now = int(time.time() * 1000)
    for form, cmd, read in (("v2", "open2", Answer.gop_v2), ("v1", "open", Answer.gop_v1)):
        session = peer.open(cmd, 4, now - GOP_MS, now + 3600000, 1)
        save(folder, f"{form}_open_later", peer.get(session, read))
    # Refusals as the server words them.
    save(folder, "v2_unknown_session", peer.get("pb999999", Answer.gop_v2))
    save(folder, "gen1_unauthorized", peer.ask("/cgi-bin/zplay.cgi?cmd=get&session=1").rest())
    nothing = peer.open("open", 1, T0 - 7200000, T0 - 3600000, 1, gen1=True)
    save(folder, "gen1_nothing_recorded", nothing)


def snapshot_seeds(peer: PlaybackPeer) -> None:
    folder = os.path.join(ZPLAYER, "snapshot")
    # Inside a group, past its key frame: the announcement's group ends at
    # the frame shown then.
    at = T0 + GOP_MS + 250
    rows = [
        ("snapshot_jpeg", "snapshot", 1, 0, 0, False),
        ("snapshot_jpeg_gen1", "snapshot", 1, 0, 0, True),
        ("snapshot_frame_fisheye", "snapshot", 2, 1, 0, False),
        ("snapshot_frame_gen1", "snapshot", 1, 1, 0, True),
        ("snapshot_gop_aac", "snapshot", 1, 1, 1, False),
        ("snapshot_gop_fisheye", "snapshot", 2, 1, 1, False),
        ("announce_gop_bframes", "announce", 3, 1, 1, False),
        ("announce_frame", "announce", 1, 1, 0, False),
        ("announce_jpeg", "announce", 3, 0, 1, False),
        ("snapshot_unknown_channel", "snapshot", 99, 1, 1, False),
    ]
    for name, cmd, ch, data_type, gop_mode, gen1 in rows:
        save(folder, name, peer.picture(cmd, ch, at, data_type, gop_mode, gen1))


def legacy_seeds() -> None:
    folder = os.path.join(CLIENT, "legacy_replies")
    with open(LEGACY_SCENARIO) as f:
        password = next(u["password"] for u in json.load(f)["users"] if u["name"] == "admin")
    sim = Simulator(LEGACY_SCENARIO, ("--no-tls",))
    try:
        basic = {"Authorization": "Basic " + b64("admin:" + password)}

        def sid(server: str) -> str:
            q = f"user=admin&pwd={urllib.parse.quote(b64(password), safe='')}"
            _, _, data = sim.request("POST", "/cgi-bin/authLogin.cgi?" + q, b"", server=server)
            return json.loads(data)["sid"]

        def text(server: str, target: str) -> bytes:
            status, _, data = sim.request("GET", target, headers=basic, server=server)
            if status != 200:
                raise RuntimeError(f"{server} {target}: {status}")
            return data

        init = {}
        for server in ("ss1", "wx1"):
            s = sid(server)
            init[server] = text(server, f"/cgi-bin/get_init_info.cgi?standard=1&sid={s}")
            save(folder, f"init_info_{server}", init[server])
            save(folder, f"quick_status_{server}", text(server, f"/cgi-bin/z_status.cgi?user=admin&standard=1&sid={s}"))
        # The first camera's first scrambled line alone (the descrambler's input).
        lines = init["ss1"].decode().split("\n")
        save(folder, "scrambled_line", lines[lines.index("//----------") + 1])
        # A channel renamed to a name with letters outside ASCII and a space.
        sim.control("POST", "/legacy", {"server": "wx1", "op": "rename", "channel": 2, "name": "Tor Süd 2"})
        save(folder, "quick_status_renamed",
             text("wx1", f"/cgi-bin/z_status.cgi?user=admin&standard=1&sid={sid('wx1')}"))
        save(folder, "refused", text("ss1", "/cgi-bin/get_init_info.cgi?standard=1&sid=unknown"))
    finally:
        sim.stop()


def playback_group(write) -> None:
    sim, state = start_playback_sim()
    try:
        write(PlaybackPeer(sim))
    finally:
        sim.stop()
        shutil.rmtree(state, ignore_errors=True)


def simulator_seeds() -> None:
    demo = Simulator(DEMO, ("--live-speed", "0"))
    try:
        live_seeds(demo)
        notice_seeds(demo)
        signin_seeds(demo)
    finally:
        demo.stop()
    core = Simulator()
    try:
        center_seeds(core)
    finally:
        core.stop()


GROUPS = {
    "simulator": simulator_seeds,
    "transcode": transcode_seeds,
    "recording": recording_file_seeds,
    "nats": nats_seeds,
    "automation": automation_seeds,
    "getstream": lambda: playback_group(getstream_seeds),
    "snapshot": lambda: playback_group(snapshot_seeds),
    "legacy": legacy_seeds,
}


def main(argv: list[str]) -> int:
    unknown = [name for name in argv if name not in GROUPS]
    if unknown:
        print(f"fuzz-seeds: unknown group {' '.join(unknown)}; groups: {' '.join(GROUPS)}", file=sys.stderr)
        return 2
    for name in argv or GROUPS:
        GROUPS[name]()
    print(f"fuzz-seeds: {written} seed files written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
