#!/usr/bin/env python3
"""Runs one test program for CTest and reports the cases that could not run.

A GoogleTest, Qt Test or Python unittest program ends with status 0 when every case
passed or was skipped, so CTest would call a run passed whose checks never ran
(no second user, no Xvfb, no PulseAudio, no Vulkan device, no render node).
This runner passes the program's output and status through; when the program
passed but skipped cases, or ran none, it lists them and ends with status 77,
the SKIP_RETURN_CODE every registration declares. A failing program keeps its
own status, so a skip never hides a failure or a sanitizer's report (CTest's
SKIP_REGULAR_EXPRESSION would: a match wins over the exit status).

  orv_test_run.py [--expected-skip REGEX]... -- <program> [arguments...]

--expected-skip: skips whose reason matches belong to the registration's
design (the OpenGL cases of an offscreen registration that an Xvfb
registration runs, rows of a table that do not apply to one of its players).
They are listed but do not make the program count as skipped.
"""

import ctypes
import os
import re
import resource
import signal
import subprocess
import sys
import time

SKIP_STATUS = 77

ANSI = re.compile(r"\x1b\[[0-9;]*m")
GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)$")
GTEST_SKIP_HEAD = re.compile(r"(^|:)\s*Skipped$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
GTEST_NONE_RAN = re.compile(r"^\[==========\] 0 tests from 0 test suites? ran\.")
UNITTEST_SKIPPED = re.compile(r"^(.*?)\s*\.\.\. skipped '(.*)'$")
UNITTEST_NONE_RAN = re.compile(r"^Ran 0 tests in ")
QTTEST_SKIP_HEAD = re.compile(r"^SKIP\s+:\s+")


def qttest_skip(line):
    """(case, reason) of a Qt Test or Qt Quick Test SKIP line, else None.

    "SKIP   : tst_Page::test_seek(b frames, 2 s) needs an X server" names the
    function with its data tag in parentheses, "()" for none; a tag may hold
    spaces and parentheses of its own, so the case ends at the parenthesis
    that closes the tag's, not at the first blank."""
    m = QTTEST_SKIP_HEAD.match(line)
    if not m:
        return None
    rest = line[m.end():]
    opening = rest.find("(")
    blank = re.search(r"\s", rest)
    if opening < 0 or (blank and blank.start() < opening):
        case, _, reason = rest.partition(" ")
        return case.strip(), reason.strip()
    depth = 0
    for i in range(opening, len(rest)):
        if rest[i] == "(":
            depth += 1
        elif rest[i] == ")":
            depth -= 1
            if depth == 0 and (i + 1 == len(rest) or rest[i + 1].isspace()):
                return rest[:i + 1], rest[i + 1:].strip()
    # Unbalanced: the tag ends at the last ") " of the line.
    close = rest.rfind(") ")
    if close < 0:
        return rest.strip(), ""
    return rest[:close + 1], rest[close + 2:].strip()


def die_with_parent():
    # CTest kills only its direct child when a test times out; the program
    # must not outlive this runner (it may hold ports and a simulator).
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class SkipCollector:
    """Follows the output line by line and notes every skipped case."""

    def __init__(self):
        self.skipped = []  # (case, reason)
        self.none_ran = False
        self._case = None
        self._reason = None  # lines of a GoogleTest skip message, once its head is seen
        self._reading = False  # the message ends at its first blank line

    def feed(self, line):
        line = ANSI.sub("", line).rstrip("\r\n")
        m = GTEST_RUN.match(line)
        if m:
            self._case, self._reason, self._reading = m.group(1), None, False
            return
        m = GTEST_SKIPPED.match(line)
        if m:
            reason = " ".join(part for part in (self._reason or []) if part).strip()
            self.skipped.append((m.group(1), reason))
            self._case, self._reason = None, None
            return
        if self._case is not None:
            if self._reason is None:
                if GTEST_SKIP_HEAD.search(line):
                    self._reason, self._reading = [], True
            elif self._reading:
                if line.strip():
                    self._reason.append(line.strip())
                else:
                    self._reading = False
            return
        m = UNITTEST_SKIPPED.match(line)
        if m:
            self.skipped.append((m.group(1).strip(), m.group(2).strip()))
            return
        skip = qttest_skip(line)
        if skip:
            self.skipped.append(skip)
            return
        if GTEST_NONE_RAN.match(line) or UNITTEST_NONE_RAN.match(line):
            self.none_ran = True


LOADER_REFUSED = "cannot apply additional memory protection after relocation"


def run_once(command):
    """Runs the program once, passing its output through. Returns its status,
    the skip collector and whether the loader refused to start it."""
    collector = SkipCollector()
    out = sys.stdout.buffer
    try:
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                preexec_fn=die_with_parent)
    except OSError as e:
        print(f"orv_test_run: cannot start {command[0]}: {e}", file=sys.stderr)
        return 127, collector, False
    lines = 0
    refused = False
    for raw in iter(proc.stdout.readline, b""):
        out.write(raw)
        out.flush()
        text = raw.decode("utf-8", "replace")
        collector.feed(text)
        lines += 1
        if lines <= 3 and LOADER_REFUSED in text:
            refused = True
    status = proc.wait()
    return status, collector, refused and status == 127


def log_cpu_time(command, wall):
    """With ORV_TEST_CPU_LOG set, appends "<CPU seconds> <wall seconds>
    <program and arguments>[ shard <i>]" to that file: the CPU time of the
    program and every process it waited for (CI's record of where its time
    goes)."""
    path = os.environ.get("ORV_TEST_CPU_LOG")
    if not path:
        return
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    # One line a run: an argument's own line breaks (a script given inline) become spaces.
    name = " ".join(" ".join((os.path.basename(part) if os.path.isabs(part) else part).split())
                    for part in command)[:200]
    shard = os.environ.get("GTEST_SHARD_INDEX")
    line = f"{used.ru_utime + used.ru_stime:.1f} {wall:.1f} {name}" + (f" shard {shard}" if shard else "") + "\n"
    try:
        with open(path, "a") as f:
            f.write(line)
    except OSError as e:
        print(f"orv_test_run: cannot write {path}: {e}", file=sys.stderr)


def main(argv):
    expected = []
    while argv and argv[0] != "--":
        if argv[0] == "--expected-skip" and len(argv) > 1:
            expected.append(re.compile(argv[1]))
            argv = argv[2:]
        else:
            print(f"orv_test_run: unknown argument {argv[0]!r}", file=sys.stderr)
            return 2
    command = argv[1:]
    if not command:
        print("orv_test_run: no program given", file=sys.stderr)
        return 2

    # Mesa's software renderer (llvmpipe) starts a rasterizing thread per core
    # in every program that renders, and with many test programs at once
    # those threads cost far more CPU time than they save wall time: the
    # shell's Xvfb test took 87 CPU seconds with them and 19 with one, in the
    # same 19 s. One each, unless the run sets its own count.
    os.environ.setdefault("LP_NUM_THREADS", "1")
    # Qt's QML disk cache writes each compiled file and syncs it to disk.
    # While the builds beside the tests write gigabytes, each such sync waits
    # for the disk for up to seconds: a bookmark editor loaded on demand took
    # over 5 s to show, where it takes 60 ms (its program's cases ran 60 to
    # 100 times slower, only while the disk was busy). Most programs cache
    # into a fresh temporary folder that nothing reads again; off, the cache
    # is neither written nor read, and compiling anew costs about 2% more CPU
    # time. Off unless the run sets it.
    os.environ.setdefault("QML_DISABLE_DISK_CACHE", "1")

    started = time.monotonic()
    status, collector, loader_refused = run_once(command)
    if loader_refused:
        # The dynamic loader could not protect the program's relocated pages
        # (mprotect answered ENOMEM) before any of its code ran: seen now and
        # then on a loaded machine with gigabytes free. Nothing was tested;
        # one more start decides.
        print("orv_test_run: the program did not start (loader refused); starting it once more")
        sys.stdout.flush()
        status, collector, loader_refused = run_once(command)
    log_cpu_time(command, time.monotonic() - started)

    if status < 0:
        # Ended by a signal: end the same way, so CTest names the signal.
        sys.stdout.flush()
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
        return 128 - status
    if status != 0:
        return status

    by_design = [(c, r) for c, r in collector.skipped if any(e.search(r) for e in expected)]
    missing = [(c, r) for c, r in collector.skipped if (c, r) not in by_design]
    if by_design:
        print(f"orv_test_run: {len(by_design)} case(s) left to another registration:")
        for case, reason in by_design:
            print(f"  {case}: {reason}")
    if missing:
        print(f"orv_test_run: {len(missing)} case(s) did not run on this machine; reported as skipped:")
        for case, reason in missing:
            print(f"  {case}: {reason or '(no reason given)'}")
        return SKIP_STATUS
    if collector.none_ran:
        print("orv_test_run: the program ran no case; reported as skipped")
        return SKIP_STATUS
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
