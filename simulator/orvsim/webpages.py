"""Web pages for the client's web-page tiles, served on every server's
listeners (HTTP, HTTPS and the optional untrusted HTTPS listener):

  GET /webpage/echo?script=URL   an HTML page that shows the request headers it
                                 got (JSON in <pre id="headers"> and in
                                 window.pageHeaders, title "echo"); with
                                 `script` it also loads that script, typically
                                 from another origin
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


def _headers_json(request) -> str:
    return json.dumps([[k, v] for k, v in request.headers.items])


async def echo(ctx, request, reader, writer) -> Response:
    got = _headers_json(request)
    script = request.query.get("script", "")
    tag = f'<script src="{html.escape(script, quote=True)}"></script>' if script else ""
    # "</" inside the JSON would end the inline script early.
    inline = got.replace("</", "<\\/")
    page = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>echo</title>"
            f"<script>window.pageHeaders = {inline};</script>{tag}</head>"
            f"<body><pre id=\"headers\">{html.escape(got)}</pre></body></html>\n")
    return Response(200, page.encode(), "text/html; charset=utf-8", headers=[("Cache-Control", "no-store")])


async def script(ctx, request, reader, writer) -> Response:
    body = f"window.scriptHeaders = {_headers_json(request)};\nwindow.scriptLoaded = true;\n"
    return Response(200, body.encode(), "application/javascript", headers=[("Cache-Control", "no-store")])


def register(router, ctx, server) -> None:
    router.add("/webpage/echo", echo, ("GET",))
    router.add("/webpage/script.js", script, ("GET",))
