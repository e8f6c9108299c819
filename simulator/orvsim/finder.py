"""LAN finder servers: the UDP answer of simulated recording servers.

Run inside a network namespace of its own (the client's tests make one with
a veth pair), since it binds the finder port::

    python3 -m orvsim.finder SCENARIO.json LOG.jsonl

It binds 255.255.255.255:8097 with SO_REUSEADDR, so it sees the broadcasts
while the client's 0.0.0.0:8097 gets the unicast replies, and prints "ready"
once bound. Every finder request (the 16 request bytes) is logged as a JSON
line ``{"source", "port", "bytes"}`` (hex) and answered from each simulated
server's own address (127.0.x.y: loopback, so the client's per-interface
send does not grow) to the request's source address, port 8097.

Scenario: ``{"finder": {"jitter_ms", "spread_ms", "generate": {"count", ...},
"servers": [...]}}``. A server: ``address`` (default 127.0.1.N), ``mac``
("0A-1B-..."), ``name``, ``version`` (hex of the tag-2 bytes), ``port``,
``securePort``, ``useSsl``, ``model``, ``interfaces`` ([{"name", "address",
"type", "flags"}]: the table form), ``replyMode``, ``availability``,
``items`` ([[tag, hex], ...] sent as given), ``silent`` (no answer).
``generate`` {"count", "port", "securePort", "useSsl", "model"} adds that
many servers named "gen-NNN" at 127.0.(1 + i / 250).(1 + i % 250).
``jitter_ms`` delays each answer by up to that much; ``spread_ms`` spreads
the servers' answers evenly over that time (the default sends them in one
burst).
"""

from __future__ import annotations

import json
import random
import socket
import struct
import sys
import threading
import time
from typing import Any, Dict, List, Tuple

FINDER_PORT = 8097
REQUEST = bytes.fromhex("000000000000436c0000010000002504")


def _item(tag: int, value: bytes) -> bytes:
    """A TLV item: short form below 256 (202 excepted), else extended."""
    if len(value) > 250:
        raise ValueError("finder item too long")
    if tag < 256 and tag != 202:
        return bytes([tag, len(value)]) + value
    return bytes([202, len(value) + 5]) + struct.pack("<I", tag) + bytes([len(value)]) + value


def _interface(entry: Dict[str, Any]) -> bytes:
    record = bytearray(124)
    name = str(entry.get("name", "eth0")).encode()[:16]
    record[0:len(name)] = name
    record[35:39] = socket.inet_aton(str(entry.get("address", "0.0.0.0")))
    record[48:52] = struct.pack("<I", int(entry.get("flags", 0)))
    kind = str(entry.get("type", "ethernet")).encode()[:31]
    record[70:70 + len(kind)] = kind
    return bytes(record)


def reply(server: Dict[str, Any], index: int) -> bytes:
    """The finder reply of one scenario server."""
    mac = str(server.get("mac", "0A-00-00-00-%02X-%02X" % (index >> 8 & 0xFF, index & 0xFF)))
    out = bytearray(bytes.fromhex(mac.replace("-", "")))
    out += b"\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00"
    if server.get("name") is not None:
        out += _item(1, str(server["name"]).encode())
    if server.get("version"):
        out += _item(2, bytes.fromhex(server["version"]))
    if server.get("model"):
        out += _item(73, str(server["model"]).encode())
    if server.get("port") is not None:
        out += _item(53, struct.pack("<H", int(server["port"])))
    if server.get("securePort") is not None:
        out += _item(263, struct.pack("<i", int(server["securePort"])))
    if server.get("useSsl") is not None:
        out += _item(621, bytes([1 if server["useSsl"] else 0]))
    if server.get("replyMode") is not None:
        out += _item(613, struct.pack("<i", int(server["replyMode"])))
    if server.get("availability") is not None:
        out += _item(628, struct.pack("<i", int(server["availability"])))
    interfaces = server.get("interfaces")
    if interfaces:
        out += _item(400, struct.pack("<i", 1)) + _item(401, struct.pack("<i", len(interfaces)))
        for i, entry in enumerate(interfaces):
            out += _item(402 + i, _interface(entry))
    for tag, value in server.get("items", []):
        out += _item(int(tag), bytes.fromhex(value))
    return bytes(out)


def servers(scenario: Dict[str, Any]) -> List[Tuple[str, Dict[str, Any]]]:
    """(source address, server) of every simulated finder server."""
    finder = scenario.get("finder", scenario)
    listed = list(finder.get("servers", []))
    generate = finder.get("generate")
    if generate:
        for i in range(int(generate.get("count", 0))):
            listed.append({"name": "gen-%03d" % i, "port": generate.get("port", 80),
                           "securePort": generate.get("securePort", 443), "useSsl": generate.get("useSsl", 0),
                           "model": generate.get("model", "TS-SIM"),
                           "address": "127.0.%d.%d" % (1 + i // 250, 1 + i % 250),
                           "mac": "0A-01-00-00-%02X-%02X" % (i >> 8, i & 0xFF)})
    out = []
    for i, server in enumerate(listed):
        out.append((str(server.get("address", "127.0.1.%d" % (1 + i))), server))
    return out


def serve(scenario: Dict[str, Any], log_path: str) -> None:
    finder = scenario.get("finder", scenario)
    jitter = float(finder.get("jitter_ms", 0)) / 1000.0
    spread = float(finder.get("spread_ms", 0)) / 1000.0
    table = servers(scenario)
    senders = {}
    for address, _ in table:
        if address not in senders:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((address, 0))
            senders[address] = s
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("255.255.255.255", FINDER_PORT))
    log = open(log_path, "a", buffering=1)
    print("ready", flush=True)
    while True:
        data, (source, port) = listener.recvfrom(65535)
        log.write(json.dumps({"source": source, "port": port, "bytes": data.hex()}) + "\n")
        if data != REQUEST:
            continue
        answers = [(a, reply(s, i)) for i, (a, s) in enumerate(table) if not s.get("silent")]

        def send(answers=answers, source=source):
            start = time.monotonic()
            for n, (address, datagram) in enumerate(answers):
                due = start + (spread * n / max(1, len(answers))) + random.uniform(0, jitter)
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                senders[address].sendto(datagram, (source, FINDER_PORT))

        threading.Thread(target=send, daemon=True).start()


def main(argv: List[str]) -> int:
    if len(argv) != 3:
        print("usage: python3 -m orvsim.finder SCENARIO.json LOG.jsonl", file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        scenario = json.load(f)
    serve(scenario, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
