"""scripts/demo.sh ends as soon as its client ends, also while an
ORV_DEMO_SECONDS timer is still running, and stops the simulator with it. The
client is a stand-in that ends after a second (a crash, a kill, a quit); the
simulator is the real one."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = os.environ.get("ORV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def simulators_of(root):
    """Simulator processes whose state folder lies under `root`'s temp folder."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if any(a.endswith(b"orvsim.py") for a in argv) and any(root.encode() in a for a in argv):
            found.append(int(pid))
    return found


class DemoScript(unittest.TestCase):
    def test_an_early_client_end_ends_the_script_and_the_simulator(self):
        with tempfile.TemporaryDirectory(prefix="orvdemo-script-") as root:
            bindir = os.path.join(root, "build", "bin")
            os.makedirs(bindir)
            client = os.path.join(bindir, "OrvProClient")
            with open(client, "w") as f:
                f.write("#!/bin/sh\nsleep 1\nexit 3\n")
            os.chmod(client, 0o755)
            env = dict(os.environ, ORV_DEMO_SKIP_BUILD="1", ORV_BUILD_DIR=os.path.join(root, "build"),
                       ORV_DEMO_SECONDS="600", DISPLAY=":0", TMPDIR=root)
            started = time.monotonic()
            with open(os.path.join(root, "demo-output.txt"), "wb") as log:
                # Its own process group: a script that hangs is ended whole.
                demo = subprocess.Popen([os.path.join(SOURCE, "scripts", "demo.sh")], cwd=SOURCE, env=env,
                                        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
                try:
                    demo.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    os.killpg(demo.pid, signal.SIGKILL)
                    demo.wait()
            with open(log.name, "rb") as f:
                out = f.read()
            took = time.monotonic() - started
            self.assertLess(took, 60, "demo.sh kept running after its client ended: " + out.decode(errors="replace")[-2000:])
            print("demo.sh ended %.1f s after its start" % took)
            # The client's own status is the script's.
            self.assertEqual(demo.returncode, 3, out.decode(errors="replace")[-2000:])
            self.assertLess(took, 80)
            self.assertEqual(simulators_of(root), [])


if __name__ == "__main__":
    unittest.main()
