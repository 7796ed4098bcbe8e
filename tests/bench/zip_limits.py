#!/usr/bin/env python3
"""Times stamp-launcher --verify of zips at the reader's limits, each in a
process of its own, and gives each one's time and peak memory against the
bound that a pack must meet: read or refused within 20 s and 512 MB.

  zip_limits.py STAMP-TOOL LAUNCHER.exe WORK-FOLDER [--quick]

The zips, each as large as the limits let it be (300 entries, names of up
to 65,535 bytes, entries of up to 64 MB, 256 MB in all, a 64 MB file):
- 300 names of 65,535 bytes, alike but for their ends;
- 300 names of 65,535 bytes in 32,767 folders each, each name's own first;
- 300 names of 65,535 bytes in one folder chain, the last one a file where
  another name needs its folder;
- 300 entries with extra fields and comments of 65,535 bytes;
- four launchers of 64 MB of zeros, deflated: 256 MB to inflate and check;
- one stored entry of 63 MB of noise, in a zip near 64 MB;
- 300 genuine launchers;
- a comment of 65,535 bytes full of end records' signatures.
--quick makes a tenth of each, to check that the script runs; its figures
are not judged.

The time is the wall time of the process, the memory its peak resident set,
both as GNU time (Debian's time) gives them; a line "over" marks a case past
the bound, and the exit status is 1 then.
"""

import os
import struct
import subprocess
import sys
import zlib

BOUND_SECONDS, BOUND_MEGABYTES = 20, 512
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stamp"))
from hostile_packs import raw_entry, raw_zip  # noqa: E402


def deflated(data):
    squeezer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return squeezer.compress(data) + squeezer.flush()


def with_comments(entries, size):
    """A zip of entries whose central records each carry an extra field
    and, through raw_zip's extra bytes, fill 65,535 bytes of comment."""
    for entry in entries:
        entry["central_extra"] = struct.pack("<HH", 0xCAFE, size - 4) + bytes(size - 4)
        entry["local_extra"] = struct.pack("<HH", 0xCAFE, size - 4) + bytes(size - 4)
    return raw_zip(entries)


def cases(launcher, scale):
    count = 300 // scale
    longest = 65535 // scale
    yield "300 long names alike", raw_zip(
        [raw_entry("a" * (longest - 8) + f"{index:04d}.exe", b"") for index in range(count)])
    chain = "a/" * ((longest - 12) // 2)
    yield "300 long names in deep folders", raw_zip(
        [raw_entry(f"{index:03d}/" + chain[:longest - 14] + f"r{index:03d}.exe", b"MZ")
         for index in range(count)])
    names = [chain[:longest - 30] + f"r{index:03d}.exe" for index in range(count - 1)]
    names.append(names[0] + "/inside.exe")
    yield "a file taken for a folder, deep", raw_zip([raw_entry(name, b"MZ") for name in names])
    yield "300 entries with 64 KB fields", with_comments(
        [raw_entry(f"run{index}.exe", b"MZ") for index in range(count)], 65535 // scale)
    zeros = bytes((64 << 20) // scale - 1)
    packed = deflated(zeros)
    yield "256 MB to inflate", raw_zip(
        [raw_entry(f"bomb{index}.exe", zeros, packed=packed) for index in range(4)])
    yield "a 63 MB stored entry", raw_zip([raw_entry("big.exe", os.urandom((63 << 20) // scale))])
    yield "300 genuine launchers", raw_zip(
        [raw_entry(f"run{index}.exe", launcher) for index in range(count)])
    good = raw_zip([raw_entry("run.exe", launcher)])
    signatures = b"PK\x05\x06" * ((65535 // scale) // 4)
    yield "a comment of end records' signatures", (
        good[:-2] + struct.pack("<H", len(signatures)) + signatures)


def measure(tool, path):
    """(exit code, wall seconds, peak megabytes) of tool --verify path. GNU
    time (Debian's time) reads the peak: a child of this Python would count
    this process's own memory as its peak, which it keeps past exec."""
    done = subprocess.run(["/usr/bin/time", "-f", "%e %M", tool, "--verify", path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    seconds, kilobytes = done.stderr.decode().strip().splitlines()[-1].split()
    return done.returncode, float(seconds), int(kilobytes) / 1024


def main():
    quick = "--quick" in sys.argv
    tool, launcher, work = [word for word in sys.argv[1:] if word != "--quick"]
    os.makedirs(work, exist_ok=True)
    with open(launcher, "rb") as file:
        launcher_bytes = file.read()
    over = False
    print(f"{'case':40} {'exit':>4} {'seconds':>8} {'peak MB':>8}  zip MB")
    for index, (case, data) in enumerate(cases(launcher_bytes, 10 if quick else 1)):
        path = os.path.join(work, f"limit-{index}.zip")
        with open(path, "wb") as file:
            file.write(data)
        code, seconds, megabytes = measure(tool, path)
        past = seconds > BOUND_SECONDS or megabytes > BOUND_MEGABYTES or code not in (0, 1, 2)
        over = over or (past and not quick)
        print(f"{case:40} {code:>4} {seconds:>8.2f} {megabytes:>8.1f}  {len(data) / 2**20:6.1f}"
              + ("  over" if past else ""))
        os.remove(path)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
