"""The link launcher against the linker layout it guards against: a small
program that mold 1.10 lays out with its read-only-after-relocation range
starting in an unmapped page, linked with and without the launcher."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import orv_link_check  # noqa: E402

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "orv_link_check.py")

# A zero-initialised thread-local variable (a .tbss, no .tdata) and padding
# that moves the end of the code: 2416 bytes give the bad layout with Debian
# 12's gcc 12, glibc 2.36 and mold 1.10.1; a few neighbours are tried too in
# case the start files differ by a little.
SOURCE = '__thread int tl;\n__asm__(".text\\n.skip {pad}\\n");\nint main(void) {{ tl = 1; return tl - 1; }}\n'
PADS = [2416] + [2416 + d for d in range(-64, 68, 4) if d]


def link(folder, pad, launcher):
    src = os.path.join(folder, f"t{pad}.c")
    out = os.path.join(folder, f"t{pad}" + ("-checked" if launcher else ""))
    with open(src, "w") as f:
        f.write(SOURCE.format(pad=pad))
    command = ["gcc", "-O1", "-fuse-ld=mold", "-o", out, src]
    if launcher:
        command = [sys.executable, LAUNCHER] + command
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return done, out


class LinkCheck(unittest.TestCase):
    def setUp(self):
        if shutil.which("gcc") is None or shutil.which("mold") is None:
            self.skipTest("needs gcc and mold")
        self.folder = tempfile.mkdtemp(prefix="orv-link-check-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def bad_pad(self):
        for pad in PADS:
            done, out = link(self.folder, pad, launcher=False)
            self.assertEqual(done.returncode, 0, done.stderr)
            if orv_link_check.relro_gap(out) is not None:
                return pad, out
        self.skipTest("this toolchain gave none of the tried layouts the unmapped first page")

    def test_the_bad_layout_is_found_and_does_not_start(self):
        pad, out = self.bad_pad()
        run = subprocess.run([out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("cannot apply additional memory protection", run.stderr)

    def test_the_launcher_links_it_again_and_it_starts(self):
        pad, _ = self.bad_pad()
        done, out = link(self.folder, pad, launcher=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("linked again with -Wl,-z,separate-loadable-segments", done.stderr)
        self.assertNotIn("norelro", done.stderr)
        self.assertIsNone(orv_link_check.relro_gap(out))
        self.assertEqual(subprocess.run([out]).returncode, 0)

    def test_a_good_layout_is_left_alone(self):
        pad, _ = self.bad_pad()
        done, out = link(self.folder, pad + 512, launcher=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        self.assertEqual(subprocess.run([out]).returncode, 0)

    def test_a_failed_link_keeps_its_status(self):
        bad = os.path.join(self.folder, "bad.c")
        with open(bad, "w") as f:
            f.write("int main(void) { return missing(); }\n")
        done = subprocess.run([sys.executable, LAUNCHER, "gcc", "-fuse-ld=mold", "-o",
                               os.path.join(self.folder, "bad"), bad],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertNotIn("linked again", done.stderr)


if __name__ == "__main__":
    unittest.main()
