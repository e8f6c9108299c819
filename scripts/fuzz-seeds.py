#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz programs from the simulator's answers.

    scripts/fuzz-seeds.py            (run by `scripts/fuzz.sh seeds`)

Starts the simulator (demo and core scenarios, and its transcoding peer),
asks what the client and the engine ask, and stores the answers as small
seed files in each deliverable's tests/fuzz/seeds/<program>/. Frames are
kept whole in their header but cut to a short payload (the header's size
made to match), so that every seed stays a few kilobytes. The JSON fixtures
of the server-data tests are added as they are. Seeds written by hand (the
request texts and log lines the redactions see) live beside these and are
left alone.
"""

from __future__ import annotations

import asyncio
import json
import os
import shutil
import socket
import struct
import sys
import tempfile
import threading
import urllib.parse
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "simulator", "tests"))

from simharness import Simulator, b64, run_async  # noqa: E402
from orvsim import media, transcode, websocket  # noqa: E402
from orvsim.context import Context  # noqa: E402

ZPLAYER = os.path.join(ROOT, "libzplayer", "tests", "fuzz", "seeds")
CLIENT = os.path.join(ROOT, "orv_app", "client", "tests", "fuzz", "seeds")
COMMON = os.path.join(ROOT, "orv_app", "common", "tests", "fuzz", "seeds")
DEMO = os.path.join(ROOT, "simulator", "scenarios", "demo.json")

PAYLOAD_CUT = 1024   # payload bytes kept per frame
STREAM_FRAMES = 6    # frames kept per live answer

# Center credentials of the core scenario (as its tests use them).
CENTER_CLIENT = "0123456789abcdef0123456789abcdef"
CENTER_SECRET = "fedcba9876543210fedcba9876543210"
CENTER_PASSWORD = "c+/=pass"

written = 0


def save(folder: str, name: str, data: bytes | str) -> None:
    global written
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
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


def main() -> int:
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
    transcode_seeds()
    print(f"fuzz-seeds: {written} seed files written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
