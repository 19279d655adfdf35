#!/usr/bin/env python3
"""Checks the archives Sortwell's zip action writes with Python's zipfile, a reader nobody here wrote.

  zip_check.py seed DIR    empties DIR and writes the archives that Sortwell then extends
  zip_check.py verify DIR  reads every archive named in DIR/manifest.txt and compares it with what
                           the seed wrote and what Sortwell says it added or replaced

manifest.txt is written by the Sortwell side, one line per entry it put into an archive:
  archive-file-name TAB add|replace TAB entry-name-as-utf8-hex TAB content-hex
"""

import io
import os
import shutil
import sys
import zipfile

# Entries of the archives Python writes first; Sortwell extends them afterwards.
SEED = {
    "seeded.zip": [
        ("keep.txt", b"kept by python\n" * 50, zipfile.ZIP_DEFLATED),
        ("stored.bin", bytes(range(256)) * 4, zipfile.ZIP_STORED),
        ("\u041f\u0440\u0438\u0432\u0435\u0442.txt", "\u043f\u0440\u0438\u0432\u0435\u0442".encode("utf-8"),
         zipfile.ZIP_DEFLATED),
        ("folder/inner.txt", b"inside a folder", zipfile.ZIP_DEFLATED),
        ("report.txt", b"old report from python", zipfile.ZIP_DEFLATED),
    ],
    # Written to a stream that cannot seek, so every entry carries a data descriptor.
    "streamed.zip": [
        ("first.txt", b"streamed first", zipfile.ZIP_DEFLATED),
        ("second.txt", b"streamed second" * 100, zipfile.ZIP_DEFLATED),
    ],
}


class Unseekable(io.RawIOBase):
    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        return self.target.write(data)


def seed(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, entries in SEED.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as raw:
            target = Unseekable(raw) if name == "streamed.zip" else raw
            with zipfile.ZipFile(target, "w") as archive:
                for entry_name, content, method in entries:
                    info = zipfile.ZipInfo(entry_name, date_time=(2024, 5, 6, 7, 8, 10))
                    info.compress_type = method
                    archive.writestr(info, content)
    print(f"seeded {len(SEED)} archives in {folder}")


def read_manifest(folder):
    path = os.path.join(folder, "manifest.txt")
    if not os.path.exists(path):
        raise SystemExit(f"FAIL: {path} is missing: the Sortwell side wrote nothing")
    expected = {}
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").splitlines():
            if not line.strip():
                continue
            archive, mode, name_hex, content_hex = line.split("\t")
            expected.setdefault(archive, []).append(
                (mode, bytes.fromhex(name_hex).decode("utf-8"), bytes.fromhex(content_hex)))
    return expected


def verify(folder):
    manifest = read_manifest(folder)
    failures = []
    checked = 0
    for archive_name, additions in sorted(manifest.items()):
        path = os.path.join(folder, archive_name)
        # What the archive must hold: the seed's entries, a replaced name taken out, then every
        # addition in the order Sortwell made it.
        wanted = [(n, c) for n, c, _ in SEED.get(archive_name, [])]
        for mode, name, content in additions:
            if mode == "replace":
                wanted = [(n, c) for n, c in wanted if n.lower() != name.lower()]
            wanted.append((name, content))
        try:
            with zipfile.ZipFile(path) as archive:
                bad = archive.testzip()
                if bad is not None:
                    failures.append(f"{archive_name}: CRC or data error in entry {bad!r}")
                names = archive.namelist()
                if names != [n for n, _ in wanted]:
                    failures.append(f"{archive_name}: entries {names!r}, expected {[n for n, _ in wanted]!r}")
                for info in archive.infolist():
                    if not info.filename.isascii() and not info.flag_bits & 0x800:
                        failures.append(f"{archive_name}: {info.filename!r} lacks the UTF-8 name flag")
                for name, content in wanted:
                    if name not in names:
                        continue
                    data = archive.read(name)
                    if data != content:
                        failures.append(f"{archive_name}: {name!r} holds {len(data)} bytes that differ from "
                                        f"the {len(content)} expected")
                    checked += 1
        except (zipfile.BadZipFile, OSError) as error:
            failures.append(f"{archive_name}: cannot be read: {error}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"checked {checked} entries in {len(manifest)} archives")
    if failures or checked == 0:
        raise SystemExit(1)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("seed", "verify"):
        raise SystemExit(__doc__)
    (seed if sys.argv[1] == "seed" else verify)(sys.argv[2])
