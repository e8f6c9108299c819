#!/usr/bin/env python3
"""Link launcher: runs a link, then checks that the program or library it
wrote can be started.

Debian 12's mold (1.10) can place a thread-local bss section just below the
first page of the range the loader makes read-only after relocation, and
start that range there; the loader's mprotect then covers a page that no
segment maps, and the program never starts ("cannot apply additional memory
protection after relocation: Cannot allocate memory"). Which programs it hits
depends on their sizes and paths. Such an output is linked again with each
segment on pages of its own (the same sections in the same order, so the
same start-up order of its constructors, and the range kept), and failing
that without that read-only range; each such case is reported on the build's
output.

    orv_link_check.py <linker command...>
"""
import os
import struct
import subprocess
import sys

PT_LOAD = 1
PT_GNU_RELRO = 0x6474E552


def relro_gap(path):
    """The first page of the program's read-only-after-relocation range that
    no loadable segment maps, or None (also for what is not a 64-bit ELF)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:4] != b"\x7fELF" or head[4] != 2 or head[5] != 1:
                return None
            phoff, = struct.unpack_from("<Q", head, 32)
            phentsize, phnum = struct.unpack_from("<HH", head, 54)
            f.seek(phoff)
            table = f.read(phentsize * phnum)
    except OSError:
        return None
    page = os.sysconf("SC_PAGE_SIZE")
    loads, relros = [], []
    for i in range(phnum):
        if (i + 1) * phentsize > len(table):
            break
        p_type, _flags, _offset, vaddr, _paddr, _filesz, memsz, _align = struct.unpack_from(
            "<IIQQQQQQ", table, i * phentsize)
        if p_type == PT_LOAD:
            loads.append((vaddr & ~(page - 1), (vaddr + memsz + page - 1) & ~(page - 1)))
        elif p_type == PT_GNU_RELRO:
            relros.append((vaddr, memsz))
    for vaddr, memsz in relros:
        # As the loader protects it: from the page holding its start to the
        # page holding its end, that last page left out.
        start, end = vaddr & ~(page - 1), (vaddr + memsz) & ~(page - 1)
        for at in range(start, end, page):
            if not any(lo <= at < hi for lo, hi in loads):
                return at
    return None


def output_of(command):
    for i, arg in enumerate(command[:-1]):
        if arg == "-o":
            return command[i + 1]
    return None


def main(argv):
    command = argv[1:]
    if not command:
        print("orv_link_check.py: no link command given", file=sys.stderr)
        return 2
    status = subprocess.call(command)
    out = output_of(command)
    if status != 0 or out is None:
        return status
    gap = relro_gap(out)
    if gap is None:
        return 0
    for extra in ("-Wl,-z,separate-loadable-segments", "-Wl,-z,norelro"):
        print(f"orv_link_check.py: {out}: its read-only-after-relocation range starts in an unmapped page "
              f"(0x{gap:x}), which the loader refuses; linked again with {extra}", file=sys.stderr)
        status = subprocess.call(command + [extra])
        if status != 0:
            return status
        gap = relro_gap(out)
        if gap is None:
            return 0
    print(f"orv_link_check.py: {out}: still not loadable (0x{gap:x})", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
