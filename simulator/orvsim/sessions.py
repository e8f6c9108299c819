"""One session store for every front door of a simulated server.

REST calls, the notification WebSocket and the live-stream CGI all present the
credential a login handed out, in one of several forms:

* query ``sid=<c>`` (recording servers, the media engine, keep-alive);
* query ``zsauth_token=<c>&zsauth_type=<0|1|3>``;
* query ``orvcenter_token=<c>`` (Center servers; ``<c>`` may be
  "Bearer <token>");
* query ``access_token=<c>`` (token-service logout);
* header ``Authorization:<c>`` carrying the bare credential, or
  ``Authorization: Bearer <token>``;
* header ``Authorization: Basic <user:password>`` (checked against the
  scenario's users; yields a short-lived session of that user).

`SessionStore.validate(request)` returns the live `Session` or None. A session
belongs to the server that issued it: a credential of one server is refused
by another, except that a server a Center manages (a centralized member)
takes the live sessions of that Center: the Center's token is the credential
the Center hands out for it (`manage`).
"""

from __future__ import annotations

import base64
import binascii
import secrets
import time
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional
from urllib.parse import unquote

DEFAULT_TTL = 3600.0


def normalise_credential(text: Optional[str]) -> str:
    """'Bearer abc', 'Bearer%20abc' (decoded already), ' abc ' -> 'abc'."""
    if not text:
        return ""
    t = text.strip()
    low = t.lower()
    for scheme in ("bearer ", "bearer\t"):
        if low.startswith(scheme):
            return t[len(scheme):].strip()
    return t


@dataclass
class Session:
    credential: str
    user: str
    server: str
    kind: str = "sid"            # sid | oauth | daros | basic
    created: float = field(default_factory=time.time)
    expires: float = 0.0         # 0 = never
    refresh_token: str = ""
    ztoken: str = ""
    token_type: str = "Bearer"
    revoked: bool = False
    meta: Dict[str, str] = field(default_factory=dict)

    def alive(self, now: Optional[float] = None) -> bool:
        if self.revoked:
            return False
        return self.expires == 0.0 or (now or time.time()) < self.expires

    def summary(self) -> dict:
        return {"credential": self.credential, "user": self.user, "server": self.server,
                "kind": self.kind, "expires": self.expires, "alive": self.alive(),
                "refresh_token": self.refresh_token}


class SessionStore:
    def __init__(self, check_password: Optional[Callable[[str, str, str], bool]] = None):
        # check_password(server_name, user, password) -> bool, used by Basic.
        self.check_password = check_password
        self.by_credential: Dict[str, Session] = {}
        self.by_refresh: Dict[str, Session] = {}
        # member server name -> the Centers whose sessions it takes
        self.managers: Dict[str, set] = {}

    def manage(self, center: str, member: str) -> None:
        """`member` is a centralized server of `center`: it takes the
        Center's sessions as its own."""
        self.managers.setdefault(member, set()).add(center)

    # -- issuing ---------------------------------------------------------
    def create(self, user: str, server: str, kind: str = "sid", ttl: float = DEFAULT_TTL,
               with_refresh: bool = False) -> Session:
        s = Session(credential=secrets.token_hex(16), user=user, server=server, kind=kind,
                    expires=(time.time() + ttl) if ttl else 0.0)
        if with_refresh:
            s.refresh_token = secrets.token_hex(24)
            self.by_refresh[s.refresh_token] = s
        self.by_credential[s.credential] = s
        return s

    def refresh(self, refresh_token: str, server: str, ttl: float = DEFAULT_TTL) -> Optional[Session]:
        """Trades a refresh token for a new session; the old one ends. A
        refresh token is good for one trade only."""
        old = self.by_refresh.pop(refresh_token, None)
        if old is None or old.server != server or old.revoked:
            return None
        old.revoked = True
        new = self.create(old.user, server, old.kind, ttl, with_refresh=True)
        return new

    # -- looking up ------------------------------------------------------
    def lookup(self, credential: Optional[str], server: Optional[str] = None,
               include_dead: bool = False) -> Optional[Session]:
        c = normalise_credential(credential)
        if not c:
            return None
        s = self.by_credential.get(c)
        if s is None:
            return None
        if server is not None and s.server != server and s.server not in self.managers.get(server, ()):
            return None
        if not include_dead and not s.alive():
            return None
        return s

    @staticmethod
    def credentials_of(request) -> List[str]:
        """Every credential the request presents, in the order they are tried."""
        out: List[str] = []
        q = request.query
        for key in ("sid", "zsauth_token", "orvcenter_token", "access_token"):
            v = q.get(key)
            if v:
                out.append(v)
        for auth in request.headers.get_all("Authorization"):
            if auth and not auth.lower().startswith("basic "):
                out.append(auth)
                decoded = unquote(auth)
                if decoded != auth:
                    out.append(decoded)
        return out

    def validate(self, request, server: Optional[str] = None) -> Optional[Session]:
        if server is None and getattr(request, "server", None) is not None:
            server = request.server.name
        for cred in self.credentials_of(request):
            s = self.lookup(cred, server)
            if s is not None:
                return s
        for auth in request.headers.get_all("Authorization"):
            if auth.lower().startswith("basic "):
                s = self._basic(auth[6:].strip(), server)
                if s is not None:
                    return s
        return None

    def _basic(self, blob: str, server: Optional[str]) -> Optional[Session]:
        if self.check_password is None or server is None:
            return None
        try:
            user, sep, password = base64.b64decode(blob, validate=True).decode("utf-8").partition(":")
        except (binascii.Error, UnicodeDecodeError):
            return None
        if not sep or not self.check_password(server, user, password):
            return None
        return Session(credential="", user=user, server=server, kind="basic")

    # -- ending ----------------------------------------------------------
    def revoke(self, credential: str, server: Optional[str] = None) -> bool:
        s = self.lookup(credential, server, include_dead=True)
        if s is None or s.revoked:
            return False
        s.revoked = True
        if s.refresh_token:
            self.by_refresh.pop(s.refresh_token, None)
        return True

    def expire(self, credential: Optional[str] = None, user: Optional[str] = None) -> int:
        """Makes matching sessions expired (control API). Returns how many."""
        n = 0
        past = time.time() - 1
        for s in self.by_credential.values():
            if (credential and s.credential == normalise_credential(credential)) or \
               (user and s.user == user) or (not credential and not user):
                if s.alive():
                    s.expires = past
                    n += 1
        return n

    def all(self) -> List[Session]:
        return list(self.by_credential.values())
