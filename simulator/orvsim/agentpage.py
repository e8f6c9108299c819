"""A recording server's web page that talks to the local agent, as a browser
opens it: GET /agent-page.html?sid=S&port=9102&sp=P.

The page opens ws://127.0.0.1:<port>, sends "Initial", then "OpenMonitor" for
the sid (server 127.0.0.1:<sp>, language ENG), and writes the agent's replies
into the document title: "done:" followed by the JSON array of replies, or
"error:" with the reason. Served on every server's listeners.
"""

from __future__ import annotations

from .http import Response

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>waiting</title></head>
<body><pre id="log"></pre>
<script>
const q = new URLSearchParams(location.search);
const got = [];
const log = (t) => { document.getElementById("log").textContent += t + "\\n"; };
const ws = new WebSocket("ws://127.0.0.1:" + (q.get("port") || "9102"));
ws.onopen = () => ws.send(JSON.stringify({Method: "Initial", socket_id: 1}));
ws.onmessage = (e) => {
  log(e.data);
  got.push(JSON.parse(e.data));
  if (got.length === 1) {
    ws.send(JSON.stringify({Method: "OpenMonitor", socket_id: 2, Sid: q.get("sid") || "", UseSSL: 0,
                            Product: "ORV", Language: "ENG", CryptData: "page+blob", ServerIP: "127.0.0.1",
                            ServerPort: Number(q.get("sp") || 80)}));
  } else {
    document.title = "done:" + JSON.stringify(got);
  }
};
ws.onerror = () => { document.title = "error:websocket"; };
</script></body></html>
"""


async def page(ctx, request, reader, writer) -> Response:
    return Response(200, PAGE.encode(), "text/html; charset=utf-8")


def register(router, ctx, server) -> None:
    router.add("/agent-page.html", page, ("GET",))
