#!/usr/bin/env python3
"""Writes the zip fuzzer's seeds: zips that Python's zipfile makes of the
built launcher and a README, deflated and stored, with a folder, and an
empty one; one written as a stream, with data descriptors after the data;
and one with a DLL beside the launcher, READMEs in two languages, an extra
field and a comment.

Usage: write_zip_seeds.py LAUNCHER.exe CORPUS_FOLDER
"""

import io
import os
import sys
import zipfile


class Stream(io.RawIOBase):
    """A file that can only be written on, as a pipe is: zipfile puts each
    entry's CRC and sizes in a data descriptor after its data."""

    def __init__(self, path):
        super().__init__()
        self.file = open(path, "wb")

    def writable(self):
        return True

    def write(self, data):
        return self.file.write(data)

    def close(self):
        self.file.close()
        super().close()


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
    with Stream(os.path.join(corpus, "streamed")) as stream:
        with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("run.exe", launcher_bytes)
            archive.writestr("README.txt", b"Read me")
    with zipfile.ZipFile(os.path.join(corpus, "foreign"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.comment = b"a comment"
        archive.writestr("run.exe", launcher_bytes)
        archive.writestr("README.ru.txt", "Прочтите".encode())
        archive.writestr("README.ja.txt", "読んで".encode())
        info = zipfile.ZipInfo("version.dll")
        info.extra = b"UT\x05\x00\x01\x00\x00\x00\x00"
        archive.writestr(info, b"MZ")


if __name__ == "__main__":
    main()
