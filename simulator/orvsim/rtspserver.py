"""An RTSP camera for the engine's RTSP player tests.

Serves an ffmpeg-made clip (H.264, optionally with AAC) at ``rtsp://HOST:PORT/clip``
through GStreamer's RTSP server, over RTP/UDP, interleaved TCP and RTSP over
HTTP tunnelling (all three on the one port), with optional Basic
authentication and switches that stall or end the stream after a while.

The ``ffmpeg`` program is no RTSP server: its RTSP output only pushes a
stream to a server (ANNOUNCE/RECORD) and its listen mode takes one publisher;
it cannot answer a player's DESCRIBE/SETUP/PLAY.  GStreamer's server can.

Runs under the system interpreter, which has Debian's GObject bindings
(python3-gi, gir1.2-gst-rtsp-server-1.0)::

    /usr/bin/python3 -m orvsim.rtspserver [--port 0] [--user U --password P]
        [--audio] [--bframes N] [--seconds N] [--size WxH] [--stall-after S] [--end-after S]
        [--cache DIR]

It prints ``port N`` once it listens and runs until killed (SIGTERM/SIGINT).
Each SETUP it answers prints ``setup tcp`` or ``setup udp`` (``setup multicast``
for UDP multicast): the lower transport the player asked for, so that tests see
what a player chose on the wire (RTSP over HTTP tunnelling reports ``tcp``).
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def transport_name(lower) -> str:
    if lower & GstRtsp.RTSPLowerTrans.TCP:
        return "tcp"
    if lower & GstRtsp.RTSPLowerTrans.UDP_MCAST:
        return "multicast"
    if lower & GstRtsp.RTSPLowerTrans.UDP:
        return "udp"
    return "unknown"


_reader_gone = False


def report(line: str) -> None:
    """One line for the program that started the camera. Once that reader has
    gone the camera keeps serving its clients and reports nothing more."""
    global _reader_gone
    if _reader_gone:
        return
    try:
        print(line, flush=True)
    except BrokenPipeError:
        _reader_gone = True
        # Later lines, and the interpreter's own flush at exit, go nowhere.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)


def report_setup(client, ctx):
    transport = ctx.trans.get_transport() if ctx.trans else None
    report(f"setup {transport_name(transport.lower_transport) if transport else 'unknown'}")


def make_clip(cache: Path, seconds: int, audio: bool, width: int, height: int, bframes: int = 0) -> Path:
    """An MP4 clip made once with ffmpeg (H.264, GOP 25, B-frames when asked)."""
    name = f"rtsp_{width}x{height}_{seconds}s{'_aac' if audio else ''}{f'_bf{bframes}' if bframes else ''}.mp4"
    path = cache / name
    if path.is_file() and path.stat().st_size > 0:
        return path
    if shutil.which("ffmpeg") is None:
        raise RuntimeError("the ffmpeg program is not installed")
    cache.mkdir(parents=True, exist_ok=True)
    tmp = cache / f".{name}.{os.getpid()}.mp4"
    cmd = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
           "-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate=25"]
    if audio:
        cmd += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000"]
    cmd += ["-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-bf", str(bframes), "-g", "25",
           "-keyint_min", "25", "-sc_threshold", "0",
            "-pix_fmt", "yuv420p"]
    if audio:
        cmd += ["-c:a", "aac", "-b:a", "32k"]
    cmd.append(str(tmp))
    subprocess.run(cmd, check=True, timeout=300)
    os.replace(tmp, path)
    return path


class ClipFactory(GstRtspServer.RTSPMediaFactory):
    """One pipeline per client over the clip; the switches act on it."""

    def __init__(self, clip: Path, audio: bool, stall_after: float, end_after: float):
        super().__init__()
        self.clip = clip
        self.audio = audio
        self.stall_after = stall_after
        self.end_after = end_after
        # Every lower transport (UDP, multicast, TCP) is allowed by default.
        self.set_shared(False)

    def do_create_element(self, url):
        launch = (f"( filesrc location={self.clip} ! qtdemux name=d "
                  "d.video_0 ! queue ! h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 ")
        if self.audio:
            launch += "d.audio_0 ! queue ! aacparse ! rtpmp4gpay name=pay1 pt=97 "
        launch += ")"
        return Gst.parse_launch(launch)

    def do_configure(self, media):
        element = media.get_element()
        if self.stall_after > 0:
            pay = element.get_by_name("pay0")

            def stall():
                # A blocking probe holds the stream's data back: the session
                # stays open, but nothing more arrives.
                pay.get_static_pad("sink").add_probe(Gst.PadProbeType.BLOCK_DOWNSTREAM,
                                                     lambda pad, info: Gst.PadProbeReturn.OK)
                return False

            GLib.timeout_add(int(self.stall_after * 1000), stall)
        if self.end_after > 0:
            def end():
                element.send_event(Gst.Event.new_eos())
                return False

            GLib.timeout_add(int(self.end_after * 1000), end)


def build_server(port: int, clip: Path, audio: bool, user: str, password: str, stall_after: float,
                 end_after: float) -> GstRtspServer.RTSPServer:
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(port))
    factory = ClipFactory(clip, audio, stall_after, end_after)
    if user:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
        permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
        factory.set_permissions(permissions)
    server.get_mount_points().add_factory("/clip", factory)
    server.connect("client-connected", lambda _server, client: client.connect("setup-request", report_setup))
    return server


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="RTSP camera over an ffmpeg-made clip")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--audio", action="store_true")
    parser.add_argument("--bframes", type=int, default=0, help="B-frames between reference frames")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--size", default="640x360")
    parser.add_argument("--stall-after", type=float, default=0.0)
    parser.add_argument("--end-after", type=float, default=0.0)
    parser.add_argument("--cache", default=os.environ.get("ORVSIM_CACHE", str(Path.home() / ".cache/orvsim/media")))
    args = parser.parse_args(argv)
    width, height = (int(v) for v in args.size.split("x"))
    Gst.init(None)
    clip = make_clip(Path(args.cache), args.seconds, args.audio, width, height, args.bframes)
    server = build_server(args.port, clip, args.audio, args.user, args.password, args.stall_after, args.end_after)
    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("could not listen", file=sys.stderr)
        return 1
    report(f"port {server.get_bound_port()}")
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
