#!/usr/bin/env python3
"""Writes the zip fuzzer's seeds: zips that Python's zipfile makes of the
built launcher and a README, deflated and stored, with a folder, and an
empty one.

Usage: write_zip_seeds.py LAUNCHER.exe CORPUS_FOLDER
"""

import os
import sys
import zipfile


def main():
    launcher, corpus = sys.argv[1:]
    os.makedirs(corpus, exist_ok=True)
    with open(launcher, "rb") as file:
        launcher_bytes = file.read()
    seeds = {
        "deflated": (zipfile.ZIP_DEFLATED, [("run.exe", launcher_bytes),
                                            ("README.txt", b"\xef\xbb\xbfRead me\r\n")]),
        "stored": (zipfile.ZIP_STORED, [("docs/", b""), ("docs/README.ru.txt", b"text"),
                                        ("Запуск.exe", b"MZ")]),
        "empty": (zipfile.ZIP_STORED, []),
    }
    for name, (method, entries) in seeds.items():
        with zipfile.ZipFile(os.path.join(corpus, name), "w", method) as archive:
            for entry, data in entries:
                archive.writestr(entry, data)


if __name__ == "__main__":
    main()
