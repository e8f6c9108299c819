"""The test runner's verdict on the outputs of GoogleTest, Qt Test and Qt
Quick Test programs: a program that passed with skips outside its design is
reported skipped, one whose skips are all by design passes, and a failing
program keeps its status whatever it skipped."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "orv_test_run.py")
OPENGL_ELSEWHERE = "^needs an X server with OpenGL"

QUICK_SPACED_SKIP = """\
********* Start testing of qmltestrunner *********
PASS   : qmltestrunner::PlayerPage::initTestCase()
PASS   : qmltestrunner::PlayerPage::test_layout(two by two)
SKIP   : qmltestrunner::PlayerPage::test_render(b frames (reordered)) needs an X server with OpenGL
   Loc: [/src/tst_playerpage.qml(40)]
SKIP   : qmltestrunner::PlayerPage::test_render(four views, one hidden) needs an X server with OpenGL
   Loc: [/src/tst_playerpage.qml(40)]
PASS   : qmltestrunner::PlayerPage::cleanupTestCase()
Totals: 3 passed, 0 failed, 2 skipped, 0 blacklisted, 12ms
"""

QUICK_SPACED_OTHER_SKIP = """\
PASS   : qmltestrunner::Audio::test_mute(left channel)
SKIP   : qmltestrunner::Audio::test_play(left channel only) needs PulseAudio
   Loc: [/src/tst_audio.qml(12)]
Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 3ms
"""

QUICK_FAIL_BESIDE_SKIP = """\
FAIL!  : qmltestrunner::PlayerPage::test_layout(two by two) Compared values are not the same
   Loc: [/src/tst_playerpage.qml(20)]
SKIP   : qmltestrunner::PlayerPage::test_render(b frames (reordered)) needs PulseAudio
   Loc: [/src/tst_playerpage.qml(40)]
Totals: 0 passed, 1 failed, 1 skipped, 0 blacklisted, 5ms
"""

QTTEST_UNTAGGED_SKIP = """\
PASS   : tst_Decoder::initTestCase()
SKIP   : tst_Decoder::test_vulkan() needs a Vulkan device
   Loc: [tst_decoder.cpp(88)]
Totals: 1 passed, 0 failed, 1 skipped, 0 blacklisted, 1ms
"""

GTEST_ALL_SKIPPED = """\
[==========] Running 2 tests from 1 test suite.
[ RUN      ] Audio.Plays
tests/audio_test.cpp:10: Skipped
needs PulseAudio

[  SKIPPED ] Audio.Plays (0 ms)
[ RUN      ] Audio.Mutes
tests/audio_test.cpp:20: Skipped
needs PulseAudio

[  SKIPPED ] Audio.Mutes (0 ms)
[==========] 2 tests from 1 test suite ran. (0 ms total)
[  PASSED  ] 0 tests.
[  SKIPPED ] 2 tests, listed below:
"""

GTEST_FAIL_BESIDE_SKIP = """\
[ RUN      ] Page.Renders
tests/page_test.cpp:10: Skipped
needs an X server with OpenGL

[  SKIPPED ] Page.Renders (0 ms)
[ RUN      ] Page.Lays
tests/page_test.cpp:30: Failure
[  FAILED  ] Page.Lays (1 ms)
"""

GTEST_BY_DESIGN = """\
[ RUN      ] Page.Lays
[       OK ] Page.Lays (1 ms)
[ RUN      ] Page.Renders
tests/page_test.cpp:10: Skipped
needs an X server with OpenGL (the Xvfb registration runs it)

[  SKIPPED ] Page.Renders (0 ms)
[==========] 2 tests from 1 test suite ran. (1 ms total)
"""

GTEST_NONE_RAN = "[==========] 0 tests from 0 test suites ran. (0 ms total)\n"


def run(output, status, expected=()):
    """The runner's status and output over a program that prints `output`
    and ends with `status`."""
    program = f"import sys; sys.stdout.write({output!r}); sys.exit({status})"
    args = [sys.executable, RUNNER]
    for reason in expected:
        args += ["--expected-skip", reason]
    args += ["--", sys.executable, "-c", program]
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace")


class RunnerVerdicts(unittest.TestCase):
    # (name, program output, program status, expected skips, runner status,
    #  lines the runner's summary must hold)
    CASES = [
        ("quick spaced tags, skips by design", QUICK_SPACED_SKIP, 0, [OPENGL_ELSEWHERE], 0,
         ["2 case(s) left to another registration",
          "qmltestrunner::PlayerPage::test_render(b frames (reordered)): needs an X server with OpenGL",
          "qmltestrunner::PlayerPage::test_render(four views, one hidden): needs an X server with OpenGL"]),
        ("quick spaced tag, a skip outside the design", QUICK_SPACED_OTHER_SKIP, 0, [OPENGL_ELSEWHERE], 77,
         ["qmltestrunner::Audio::test_play(left channel only): needs PulseAudio"]),
        ("quick failure beside a skip", QUICK_FAIL_BESIDE_SKIP, 1, [], 1, []),
        ("qt test untagged skip", QTTEST_UNTAGGED_SKIP, 0, [OPENGL_ELSEWHERE], 77,
         ["tst_Decoder::test_vulkan(): needs a Vulkan device"]),
        ("gtest all skipped", GTEST_ALL_SKIPPED, 0, [], 77,
         ["2 case(s) did not run", "Audio.Plays: needs PulseAudio", "Audio.Mutes: needs PulseAudio"]),
        ("gtest failure beside a skip", GTEST_FAIL_BESIDE_SKIP, 1, [OPENGL_ELSEWHERE], 1, []),
        ("gtest skip by design", GTEST_BY_DESIGN, 0, [OPENGL_ELSEWHERE], 0,
         ["Page.Renders: needs an X server with OpenGL (the Xvfb registration runs it)"]),
        ("gtest none ran", GTEST_NONE_RAN, 0, [], 77, ["ran no case"]),
    ]

    def test_verdicts(self):
        for name, output, status, expected, verdict, lines in self.CASES:
            with self.subTest(name):
                got, text = run(output, status, expected)
                self.assertEqual(got, verdict, text)
                summary = text[len(output):]
                self.assertTrue(text.startswith(output), "the program's output is passed through")
                for line in lines:
                    self.assertIn(line, summary)
                if status != 0:
                    self.assertEqual(summary.strip(), "", "a failing program's run gets no skip summary")


class RunnerCpuLog(unittest.TestCase):
    def test_logs_the_programs_cpu_time_when_asked(self):
        # A program that spends about half a second of CPU in a child of its
        # own: the line counts the child too (CI's figure for a test is the
        # program with every process it waited for).
        spin = ("import subprocess, sys, time\n"
                "subprocess.run([sys.executable, '-c', "
                "'import time\\nend = time.process_time() + 0.5\\nwhile time.process_time() < end: pass'])\n")
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "cpu.txt")
            for env in ({"ORV_TEST_CPU_LOG": log}, {"ORV_TEST_CPU_LOG": log, "GTEST_SHARD_INDEX": "2"}):
                done = subprocess.run([sys.executable, RUNNER, "--", sys.executable, "-c", spin],
                                      env={**os.environ, **env}, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, timeout=60)
                self.assertEqual(done.returncode, 0, done.stdout)
            with open(log) as f:
                lines = f.read().splitlines()
        self.assertEqual(len(lines), 2, lines)
        for line in lines:
            cpu, wall, rest = line.split(" ", 2)
            self.assertGreaterEqual(float(cpu), 0.4, line)
            self.assertGreaterEqual(float(wall), float(cpu) * 0.5, line)
            self.assertTrue(rest.startswith(os.path.basename(sys.executable) + " -c "), line)
        self.assertFalse(lines[0].endswith(" shard 2"), lines[0])
        self.assertTrue(lines[1].endswith(" shard 2"), lines[1])


if __name__ == "__main__":
    unittest.main()
