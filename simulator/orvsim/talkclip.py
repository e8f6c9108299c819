"""A talking camera's sound: espeak-ng speech, then silence, loud white
noise, a siren and silence again, made by sox and encoded by ffmpeg as AAC
(ADTS frames, the rate and channels of the camera's `AudioSpec`), made at
test time through the media cache and never committed. The video beside it
is the usual pattern clip; the frame source interleaves both by time.

Layout of one pass (seconds; the rest of ``spec.seconds`` is silence):

* 0.3 to at most 3.8: the spoken ``TEXT`` (its keyword is "help");
* ``SPEECH_END`` (4.0) to ``NOISE_START`` (5.0): silence;
* ``NOISE_START`` to 6.0: white noise at 0.8 of full scale (loud enough for
  a test tagger's "loud" class);
* 6.5 to 7.5: a siren sweeping 600 to 1200 Hz;
* then silence to the end.

``segments(spec)`` lists these spans with their names, for tests.
"""

import os
import shutil
import subprocess
import tempfile

from . import media

TEXT = "help, help me, please help"
SPEECH_START = 0.3
SPEECH_END = 4.0
NOISE_START = 5.0
NOISE_END = 6.0
SIREN_START = 6.5
SIREN_END = 7.5
MIN_SECONDS = 8


def segments(spec: media.AudioSpec) -> list[tuple[str, float, float]]:
    """(name, start, end) of each part of one pass, in order."""
    return [("speech", SPEECH_START, SPEECH_END), ("silence", SPEECH_END, NOISE_START),
            ("noise", NOISE_START, NOISE_END), ("silence", NOISE_END, SIREN_START),
            ("siren", SIREN_START, SIREN_END), ("silence", SIREN_END, float(spec.seconds))]


def _run(cmd: list[str]) -> None:
    proc = subprocess.run(cmd, capture_output=True, timeout=120)
    if proc.returncode != 0:
        raise media.MediaError(f"{cmd[0]} failed: {proc.stderr.decode(errors='replace').strip()[-500:]}")


def make_talk_audio(spec: media.AudioSpec, out: str) -> None:
    """Writes the clip of ``spec`` (AAC) as ADTS to ``out``."""
    for tool in ("espeak-ng", "sox", "ffmpeg"):
        if shutil.which(tool) is None:
            raise media.MediaError(f"the {tool} program is not installed")
    rate, ch = str(spec.sample_rate), str(spec.channels)
    fmt = ["-r", rate, "-c", ch, "-b", "16"]
    with tempfile.TemporaryDirectory(prefix="orvsim-talk-") as tmp:
        part = lambda name: os.path.join(tmp, name + ".wav")  # noqa: E731
        _run(["espeak-ng", "-w", part("voice"), TEXT])
        # Speech padded and cut to its span exactly, loudness normalised.
        _run(["sox", part("voice")] + fmt + [part("speech"), "norm", "-3",
              "pad", str(SPEECH_START), str(SPEECH_END), "trim", "0", str(SPEECH_END)])
        _run(["sox", "-n"] + fmt + [part("gap1"), "trim", "0", str(NOISE_START - SPEECH_END)])
        _run(["sox", "-n"] + fmt + [part("noise"), "synth", str(NOISE_END - NOISE_START), "whitenoise",
              "vol", "0.8"])
        _run(["sox", "-n"] + fmt + [part("gap2"), "trim", "0", str(SIREN_START - NOISE_END)])
        _run(["sox", "-n"] + fmt + [part("siren"), "synth", str(SIREN_END - SIREN_START), "sine", "600-1200",
              "vol", "0.8"])
        _run(["sox", "-n"] + fmt + [part("gap3"), "trim", "0", str(spec.seconds - SIREN_END)])
        _run(["sox"] + [part(n) for n in ("speech", "gap1", "noise", "gap2", "siren", "gap3")] + [part("all")])
        _run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", part("all"),
              "-c:a", "aac", "-b:a", f"{64 * spec.channels}k", "-f", "adts", out])


def talk_clip(cache: media.MediaCache, spec: media.AudioSpec) -> media.AudioClip:
    """The talking clip of ``spec`` (AAC, at least ``MIN_SECONDS`` long),
    cut into ADTS frames."""
    if spec.codec != "aac":
        raise ValueError("the talking clip is AAC")
    if spec.seconds < MIN_SECONDS:
        raise ValueError(f"the talking clip needs at least {MIN_SECONDS} seconds")
    path = cache._file("talk_" + spec.key(), "aac", None, make=lambda out: make_talk_audio(spec, out))
    return media.AudioClip(spec, media.cut_adts(path.read_bytes()), media.AAC_SAMPLES_PER_FRAME)
