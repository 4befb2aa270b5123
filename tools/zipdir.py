#!/usr/bin/env python3
"""zipdir.py ARCHIVE.zip FOLDER EPOCH: a zip archive of FOLDER (the folder itself as its top
entry) that is the same bytes for the same files: entries in sorted order, every time stamp
set to EPOCH (seconds since 1970, UTC; at least 1980, which zip cannot go below), Unix modes
kept (0755 for executables, 0644 otherwise), no extra fields."""
import os
import sys
import time
import zipfile


def main():
    archive, folder, epoch = sys.argv[1], sys.argv[2].rstrip("/"), int(sys.argv[3])
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # 1980-01-01 at the earliest
    base = os.path.dirname(folder)
    entries = []
    for dirpath, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(dirpath, base)
        entries.append((rel + "/", None))
        entries += [(os.path.join(rel, f), os.path.join(dirpath, f)) for f in files]
    entries.sort()
    with zipfile.ZipFile(archive, "w") as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below count
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10  # a folder
                z.writestr(info, b"")
                continue
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
