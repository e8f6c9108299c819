#!/usr/bin/python3
"""Stand-in for OrvProClient (and AssistPanel) in the agent's tests.

Records how it was started (argv, working folder, a few environment values,
the launch URL file's text and mode) as one JSON file in $FAKE_CLIENT_DIR,
then follows $FAKE_CLIENT_DIR/behaviour.json: optionally keeps a client link
to the agent on 9184, sends boot_finished and further frames, and records the
words the agent sends back.
"""
import asyncio
import json
import os
import ssl
import stat
import sys
import time
import urllib.parse

import websockets

OUT = os.environ["FAKE_CLIENT_DIR"]


def launch_url():
    for a in sys.argv[1:]:
        if a.startswith("-launchurl-file="):
            path = a[len("-launchurl-file="):]
            with open(path, encoding="utf-8") as f:
                text = f.read()
            mode = stat.S_IMODE(os.stat(path).st_mode)
            os.unlink(path)
            return text, mode
    return None, None


def sid_of(url):
    if not url or "://" not in url:
        return ""
    rest = url.split("://", 1)[1]
    if "@" not in rest:
        return ""
    userinfo = rest.split("@", 1)[0]
    return urllib.parse.unquote(userinfo.split(":", 1)[1]) if ":" in userinfo else ""


async def link(behaviour, record):
    ctx = ssl.create_default_context(cafile=behaviour["cert"])
    ports = os.environ.get("ORV_AGENT_PORTS", "9102,9143,9184").split(",")
    async with websockets.connect("wss://127.0.0.1:%s" % ports[2], ssl=ctx, open_timeout=30 if os.environ.get("ASAN_OPTIONS") else 5) as ws:
        sid = behaviour.get("sid") or sid_of(record["url"])
        if behaviour.get("boot", True):
            await ws.send(json.dumps({
                "Method": "boot_finished", "sid": sid,
                "restoreParam": behaviour.get("restoreParam", "orvpro://admin:x@127.0.0.1:1?&startByRelaunch=0"),
                "assistPanelParam": "assistpanel://u@x?a=1",
                "skipRelaunch": behaviour.get("skipRelaunch", "0"),
                "pid": str(os.getpid())}))
        for m in behaviour.get("messages", []):
            m = dict(m)
            m.setdefault("sid", sid)
            await ws.send(json.dumps(m))
        deadline = time.monotonic() + behaviour.get("stay", 1.0)
        words = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            try:
                words.append(await asyncio.wait_for(ws.recv(), left))
            except asyncio.TimeoutError:
                break
            except websockets.ConnectionClosed:
                break
            if os.path.exists(os.path.join(OUT, "stop-%s" % sid)):
                break
        record["words"] = words


def claim():
    # Only the first client started after the behaviour was written links;
    # a relaunched one just records its start.
    try:
        os.close(os.open(os.path.join(OUT, "link-claimed"), os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        return True
    except FileExistsError:
        return False


def main():
    url, mode = launch_url()
    record = {"argv": sys.argv[1:], "cwd": os.getcwd(), "pid": os.getpid(),
              "display": os.environ.get("DISPLAY"), "url": url, "urlFileMode": mode,
              "program": os.path.basename(sys.argv[0]), "time": time.time()}
    path = os.path.join(OUT, "launch-%d-%d.json" % (int(time.time() * 1000), os.getpid()))
    try:
        with open(os.path.join(OUT, "behaviour.json"), encoding="utf-8") as f:
            behaviour = json.load(f)
    except FileNotFoundError:
        behaviour = {}
    with open(path + ".tmp", "w") as f:
        json.dump(record, f)
    os.rename(path + ".tmp", path)
    if behaviour.get("link") and record["program"] == "OrvProClient" and claim():
        try:
            asyncio.run(link(behaviour, record))
        except Exception as e:  # recorded, the test reads it
            record["linkError"] = repr(e)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)


if __name__ == "__main__":
    main()
