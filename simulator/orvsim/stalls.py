"""Requests a server leaves unanswered: the "silent" request fault.

A request that meets a fault ``{"kind": "silent", "path": ..., "method": ...}``
gets no answer while the test holds it: nothing is sent, the connection
stays open. It is answered normally (the handler runs as if no fault had
fired) once the test releases it, or after the rule's ``hold`` seconds
(default 60) so that a test that forgets leaves nothing behind. A client's
own time-out may end the exchange first; the late answer then goes nowhere.

Control API (`control.py`):

* ``GET /stalls`` -> ``{"held": n, "released": m}``: requests held now, and
  requests that have left the hold so far in this run (released or run out).
* ``POST /stalls/release`` -> ``{"released": n}``: every request held now
  is answered.

A test waits for ``held`` before it relies on the request being at the
server, rather than for a time.
"""

from __future__ import annotations

import asyncio
import threading
import time

_lock = threading.Lock()
_generation = 0      # bumped by each release; a held request waits for a change
_held = 0
_released = 0


async def hold(fault) -> None:
    """Returns once the request is released or its hold has run out."""
    global _held, _released
    bound = time.monotonic() + float(fault.get("hold", 60.0))
    with _lock:
        entered = _generation
        _held += 1
    try:
        while time.monotonic() < bound:
            with _lock:
                if _generation != entered:
                    break
            await asyncio.sleep(0.02)
    finally:
        with _lock:
            _held -= 1
            _released += 1


def release() -> int:
    """Releases every request held now; how many."""
    global _generation
    with _lock:
        _generation += 1
        return _held


def status() -> dict:
    with _lock:
        return {"held": _held, "released": _released}
