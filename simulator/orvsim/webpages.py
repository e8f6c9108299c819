"""Web pages for the client's web-page tiles, served on every server's
listeners (HTTP, HTTPS and the optional untrusted HTTPS listener):

  GET /webpage/echo?script=URL   an HTML page that shows the request headers it
                                 got (JSON in <pre id="headers"> and in
                                 window.pageHeaders); with `script` it also
                                 loads that script, typically from another
                                 origin. The title is "echo" until the page has
                                 loaded, then {"page": headers, "script":
                                 the script's headers or null, "at": its
                                 path and query}
  GET /webpage/media             asks for the camera (getUserMedia); the title
                                 becomes "media:granted" or "media:denied:" and
                                 the error's name
  GET /webpage/close?how=channel|window
                                 once loaded, asks the client to close it:
                                 through the web channel object "orvObject"
                                 (channel) or with window.close() (window)
  GET <prefix>/main.html          the server's own surveillance pages (the
                                 client's web-page tabs open them with the
                                 session): the echo page above
  GET /webpage/script.js         a script that stores the headers of its own
                                 request in window.scriptHeaders and sets
                                 window.scriptLoaded (the cross-origin script)

Header names keep the spelling the client sent. Every request is in the
request log as usual.
"""

from __future__ import annotations

import html
import json

from .http import Response


ON_LOAD = ("window.addEventListener('load', () => { document.title = JSON.stringify("
           "{page: window.pageHeaders, script: window.scriptHeaders || null,"
           " at: location.pathname + location.search}); });")

MEDIA = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>media</title></head><body><script>
navigator.mediaDevices.getUserMedia({video: true}).then(
  (s) => { s.getTracks().forEach((t) => t.stop()); document.title = "media:granted"; },
  (e) => { document.title = "media:denied:" + e.name; });
</script></body></html>
"""


CLOSE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>close</title></head><body><script>
window.addEventListener("load", () => {
  if (new URLSearchParams(location.search).get("how") === "window") { window.close(); return; }
  new QWebChannel(qt.webChannelTransport, (c) => c.objects.orvObject.close());
});
</script></body></html>
"""


def _headers_json(request) -> str:
    return json.dumps([[k, v] for k, v in request.headers.items])


async def echo(ctx, request, reader, writer) -> Response:
    got = _headers_json(request)
    script = request.query.get("script", "")
    tag = f'<script src="{html.escape(script, quote=True)}"></script>' if script else ""
    # "</" inside the JSON would end the inline script early.
    inline = got.replace("</", "<\\/")
    page = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>echo</title>"
            f"<script>window.pageHeaders = {inline};{ON_LOAD}</script>{tag}</head>"
            f"<body><pre id=\"headers\">{html.escape(got)}</pre></body></html>\n")
    return Response(200, page.encode(), "text/html; charset=utf-8", headers=[("Cache-Control", "no-store")])


async def media(ctx, request, reader, writer) -> Response:
    return Response(200, MEDIA.encode(), "text/html; charset=utf-8", headers=[("Cache-Control", "no-store")])


async def close(ctx, request, reader, writer) -> Response:
    return Response(200, CLOSE.encode(), "text/html; charset=utf-8", headers=[("Cache-Control", "no-store")])


async def script(ctx, request, reader, writer) -> Response:
    body = f"window.scriptHeaders = {_headers_json(request)};\nwindow.scriptLoaded = true;\n"
    return Response(200, body.encode(), "application/javascript", headers=[("Cache-Control", "no-store")])


def register(router, ctx, server) -> None:
    router.add("/webpage/echo", echo, ("GET",))
    router.add("/webpage/script.js", script, ("GET",))
    router.add("/webpage/media", media, ("GET",))
    router.add("/webpage/close", close, ("GET",))
    router.add(server.prefix + "/main.html", echo, ("GET",))
