#!/usr/bin/env python3
"""Python websockets peer of the automation server, for what Qt's client cannot
see (close code 1013) or be (a browser page, another OS user).

usage: automation_wire_peer.py MODE PORT
  crowd   open 16 connections and one more; print the 17th's close code/reason
  origin  connect with an Origin header; print the close code/reason
  plain   connect, call health; print the reply's status or the close code
Prints one JSON object on stdout. Every step is bounded."""
import asyncio
import json
import sys

import websockets


async def closed_code(ws):
    try:
        await asyncio.wait_for(ws.recv(), 5)
        return {"unexpected": "message"}
    except websockets.ConnectionClosed as e:
        return {"code": e.rcvd.code if e.rcvd else None, "reason": e.rcvd.reason if e.rcvd else None}


async def main(mode, port):
    url = f"ws://127.0.0.1:{port}/automation/v1"
    if mode == "crowd":
        held = [await websockets.connect(url, open_timeout=5) for _ in range(16)]
        extra = await websockets.connect(url, open_timeout=5)
        out = await closed_code(extra)
        for ws in held:
            await ws.close()
        return out
    if mode == "origin":
        ws = await websockets.connect(url, origin="http://example.com", open_timeout=5)
        return await closed_code(ws)
    if mode == "plain":
        try:
            ws = await websockets.connect(url, open_timeout=5)
            await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "health"}))
            reply = json.loads(await asyncio.wait_for(ws.recv(), 5))
            await ws.close()
            return {"status": reply.get("result", {}).get("status"), "id": reply.get("id")}
        except websockets.ConnectionClosed as e:
            return {"code": e.rcvd.code if e.rcvd else None, "reason": e.rcvd.reason if e.rcvd else None}
    raise SystemExit("unknown mode")


print(json.dumps(asyncio.run(asyncio.wait_for(main(sys.argv[1], int(sys.argv[2])), 30))))
