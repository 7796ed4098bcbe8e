#!/usr/bin/env python3
"""The comparing half of ./build.sh --check.

  compare_release.py settings RELEASE       the maker name and SOURCE_DATE_EPOCH
                                            that RELEASE was built with, a line each
  compare_release.py notes RELEASE HEAD     what differs between RELEASE's
                                            BUILDINFO and this build's head of it
  compare_release.py compare RELEASE REBUILT
                                            every file of RELEASE against the
                                            rebuilt release folder REBUILT

RELEASE is a release archive or a folder that holds BUILDINFO and the files
it lists: dist/, or an unpacked archive (its top folder run-launchers-VERSION,
or the folder it was unpacked into, which holds that folder alone). An
archive's BUILDINFO names its files by their paths in its top folder. compare prints "reproduced" and the
files' checksums and exits 0 when every file has the same bytes; else it
names each file that differs with its first differing offset, and exits 1.
Exit 2: RELEASE cannot be read.
"""

import hashlib
import os
import shutil
import sys
import zipfile

NOT_SOURCE = ("sha256",)


class ReleaseError(Exception):
    pass


def read(path):
    with open(path, "rb") as file:
        return file.read()


def archive_entries(path):
    try:
        with zipfile.ZipFile(path) as archive:
            return {entry.filename: archive.read(entry) for entry in archive.infolist()
                    if not entry.is_dir()}
    except (OSError, zipfile.BadZipFile) as error:
        raise ReleaseError(f"{path}: not a release archive ({error})") from error


def release_root(folder):
    """The folder of a release that holds its BUILDINFO: the folder itself,
    or the one top folder of an archive unpacked into it."""
    if os.path.isfile(os.path.join(folder, "BUILDINFO")):
        return folder
    inside = [name for name in os.listdir(folder) if not name.startswith(".")]
    if len(inside) == 1 and os.path.isfile(os.path.join(folder, inside[0], "BUILDINFO")):
        return os.path.join(folder, inside[0])
    raise ReleaseError(f"{folder} holds no BUILDINFO")


def top_folder(entries):
    """The one top folder that every entry of an archive lies in, with its
    slash ("run-launchers-1.0.0.2/"), or "" when they lie in none."""
    tops = {name.split("/", 1)[0] + "/" if "/" in name else "" for name in entries}
    return tops.pop() if len(tops) == 1 else ""


def release_build_info(release):
    if os.path.isdir(release):
        return read(os.path.join(release_root(release), "BUILDINFO"))
    entries = archive_entries(release)
    name = top_folder(entries) + "BUILDINFO"
    if name not in entries:
        raise ReleaseError(f"{release} holds no BUILDINFO")
    return entries[name]


def fields(text):
    """[(name, value)] of a BUILDINFO, in its order."""
    found = []
    for line in text.decode("utf-8", errors="replace").splitlines():
        name, separator, value = line.partition(": ")
        if separator:
            found.append((name, value))
    return found


def listed_files(text):
    return [value.split("  ", 1)[1] for name, value in fields(text)
            if name == "sha256" and "  " in value]


def settings(release):
    values = dict(fields(release_build_info(release)))
    for name in ("maker-name", "SOURCE_DATE_EPOCH"):
        if name not in values:
            raise ReleaseError(f"the BUILDINFO of {release} gives no {name}")
    print(values["maker-name"])
    print(values["SOURCE_DATE_EPOCH"])


def notes(release, head):
    theirs = [(name, value) for name, value in fields(release_build_info(release))
              if name not in NOT_SOURCE]
    ours = dict(fields(read(head)))
    differing = [(name, value, ours.get(name, "nothing")) for name, value in theirs
                 if ours.get(name) != value]
    differing += [(name, "nothing", value) for name, value in ours.items()
                  if name not in dict(theirs)]
    if not differing:
        print("The source and the tools are those that the release names.")
        return
    print("This build differs from what the release's BUILDINFO names, the usual cause of "
          "other bytes:")
    for name, release_value, here in differing:
        print(f"  {name}: the release has {release_value}")
        print(f"  {' ' * len(name)}  this build has {here}")


def first_difference(one, other):
    for offset, (a, b) in enumerate(zip(one, other)):
        if a != b:
            return offset
    return min(len(one), len(other))


def compare(release, rebuilt):
    archives = sorted(name for name in os.listdir(rebuilt) if name.endswith(".zip"))
    if len(archives) != 1:
        raise ReleaseError(f"{rebuilt} holds {len(archives)} archives, not one")
    rebuilt_archive = os.path.join(rebuilt, archives[0])
    if os.path.isdir(release):
        release = release_root(release)
        info = release_build_info(release)
        names = listed_files(info) + ["BUILDINFO"]
        if os.path.exists(os.path.join(release, "SHA256SUMS")):
            names.append("SHA256SUMS")
        theirs = {}
        for name in names:
            path = os.path.join(release, name)
            theirs[name] = read(path) if os.path.isfile(path) else None
        # dist/ lists the archive; an unpacked archive lists what it holds.
        if archives[0] in names:
            ours = {name: read(os.path.join(rebuilt, name))
                    for name in names if os.path.isfile(os.path.join(rebuilt, name))}
            places = (release, rebuilt)
        else:
            entries = archive_entries(rebuilt_archive)
            top = top_folder(entries)
            ours = {name[len(top):]: data for name, data in entries.items()}
            unpacked = rebuilt.rstrip("/") + "-archive"
            shutil.rmtree(unpacked, ignore_errors=True)
            with zipfile.ZipFile(rebuilt_archive) as archive:
                archive.extractall(unpacked)
            places = (release, os.path.join(unpacked, top))
        pairs = [(name, theirs[name], ours.get(name)) for name in names]
        viewers = {name: [os.path.join(places[0], name), os.path.join(places[1], name)]
                   for name in names}
    else:
        theirs = archive_entries(release)
        ours = archive_entries(rebuilt_archive)
        names = list(theirs) + [name for name in ours if name not in theirs]
        pairs = [(name, theirs.get(name), ours.get(name)) for name in names]
        pairs.append((archives[0], read(release), read(rebuilt_archive)))
        viewers = {name: [release, rebuilt_archive] for name, _, _ in pairs}

    differing = []
    for name, release_bytes, rebuilt_bytes in pairs:
        if release_bytes is None:
            differing.append(name)
            print(f"{name}: not in the release, but this build makes it")
        elif rebuilt_bytes is None:
            differing.append(name)
            print(f"{name}: this build makes no such file")
        elif release_bytes != rebuilt_bytes:
            differing.append(name)
            offset = first_difference(release_bytes, rebuilt_bytes)
            print(f"{name}: differs from offset {offset} (0x{offset:x}) on; the release's is "
                  f"{len(release_bytes)} bytes, the rebuilt {len(rebuilt_bytes)}")
    if not differing:
        print(f"reproduced: every one of the release's {len(pairs)} files has the bytes that "
              "this checkout builds")
        for name, release_bytes, _ in pairs:
            print(f"{hashlib.sha256(release_bytes).hexdigest()}  {name}")
        return 0
    print(f"not reproduced: {len(differing)} of the release's {len(pairs)} files differ")
    if shutil.which("diffoscope"):
        shown = []
        for name in differing:
            if viewers[name] not in shown:
                shown.append(viewers[name])
        for release_path, rebuilt_path in shown:
            print(f"To see the difference: diffoscope '{release_path}' '{rebuilt_path}'")
    else:
        print("Debian's diffoscope, once installed, shows the difference")
    return 1


def main(arguments):
    try:
        if len(arguments) == 2 and arguments[0] == "settings":
            settings(arguments[1])
            return 0
        if len(arguments) == 3 and arguments[0] == "notes":
            notes(arguments[1], arguments[2])
            return 0
        if len(arguments) == 3 and arguments[0] == "compare":
            return compare(arguments[1], arguments[2])
    except (ReleaseError, OSError) as error:
        print(f"./build.sh --check: {error}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
