"""Test certificate authority and server certificate, made with `openssl`.

Clients verify the peer and its host name, so the simulator makes a small CA
and a leaf certificate for 127.0.0.1, ::1 and localhost in its state folder
at start. The CA file path is printed in the READY line; tests hand it to
their TLS client as the only trusted authority. The keys stay in the state
folder (mode 0600) and are never printed.
"""

from __future__ import annotations

import os
import ssl
import subprocess
from typing import Tuple

LEAF_EXT = """basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost
"""


class TlsError(RuntimeError):
    pass


def _run(args, cwd):
    r = subprocess.run(["openssl"] + args, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=60)
    if r.returncode != 0:
        raise TlsError(f"openssl {args[0]} failed: {r.stderr.strip()}")


def make_certificates(state_dir: str) -> Tuple[str, str, str]:
    """Returns (ca_file, cert_file, key_file), making them when missing."""
    d = os.path.join(state_dir, "tls")
    os.makedirs(d, mode=0o700, exist_ok=True)
    ca_key, ca_crt = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    key, csr, crt = os.path.join(d, "server.key"), os.path.join(d, "server.csr"), os.path.join(d, "server.pem")
    ext = os.path.join(d, "server.ext")
    if all(os.path.exists(p) for p in (ca_crt, crt, key)):
        return ca_crt, crt, key
    old = os.umask(0o077)
    try:
        _run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", ca_key, "-out", ca_crt, "-days", "30", "-subj",
              "/CN=orvsim test CA", "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"], d)
        _run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", key, "-out", csr, "-subj", "/CN=localhost"], d)
        with open(ext, "w") as f:
            f.write(LEAF_EXT)
        _run(["x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
              "-out", crt, "-days", "30", "-extfile", ext], d)
    finally:
        os.umask(old)
    for p in (ca_crt, crt):
        os.chmod(p, 0o644)
    return ca_crt, crt, key


def make_untrusted_certificate(state_dir: str) -> Tuple[str, str]:
    """A self-signed certificate for the same names, outside the test CA:
    (cert_file, key_file). Nothing verifies it; the untrusted listener shows it."""
    d = os.path.join(state_dir, "tls")
    os.makedirs(d, mode=0o700, exist_ok=True)
    key, crt = os.path.join(d, "untrusted.key"), os.path.join(d, "untrusted.pem")
    if os.path.exists(crt) and os.path.exists(key):
        return crt, key
    ext = os.path.join(d, "untrusted.ext")
    with open(ext, "w") as f:
        f.write(LEAF_EXT)
    old = os.umask(0o077)
    try:
        _run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", key, "-out", crt, "-days", "30", "-subj", "/CN=orvsim untrusted",
              "-addext", "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost"], d)
    finally:
        os.umask(old)
    os.chmod(crt, 0o644)
    return crt, key


def server_context(cert_file: str, key_file: str) -> ssl.SSLContext:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert_file, key_file)
    return ctx
