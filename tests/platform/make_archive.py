"""Writes an archive exactly as described, hostile entries included.

usage: make_archive.py zip|cpio|cpio.gz OUT ENTRIES_JSON
ENTRIES_JSON: a list of {"name", "type": file|dir|link|fifo|chr,
"data", "target", "mode"} in archive order.
"""
import gzip
import json
import stat
import sys
import zipfile

TYPES = {"file": stat.S_IFREG, "dir": stat.S_IFDIR, "link": stat.S_IFLNK,
         "fifo": stat.S_IFIFO, "chr": stat.S_IFCHR}


def mode_of(e):
    default = 0o755 if e["type"] == "dir" else 0o777 if e["type"] == "link" else 0o644
    return TYPES[e["type"]] | e.get("mode", default)


def payload(e):
    if e["type"] == "link":
        return e["target"].encode()
    return e.get("data", "").encode()


def write_zip(out, entries):
    with zipfile.ZipFile(out, "w") as z:
        for e in entries:
            info = zipfile.ZipInfo(e["name"], date_time=(2024, 1, 2, 3, 4, 6))
            info.create_system = 3
            info.external_attr = mode_of(e) << 16
            if e["type"] == "dir":
                info.external_attr |= 0x10
            z.writestr(info, payload(e))


def write_cpio(out, entries, compress):
    blob = bytearray()
    ino = 1

    def entry(name, mode, data):
        nonlocal ino
        number = ino
        ino += 1
        rdev = 0x0103 if stat.S_ISCHR(mode) else 0
        fields = [number, mode, 0, 0, 1, 1704164646, len(data), 0, 0, rdev >> 8, rdev & 0xFF,
                  len(name) + 1, 0]
        head = b"070701" + b"".join(b"%08X" % f for f in fields)
        blob.extend(head + name.encode() + b"\0")
        while len(blob) % 4:
            blob.append(0)
        blob.extend(data)
        while len(blob) % 4:
            blob.append(0)

    for e in entries:
        entry(e["name"], mode_of(e), payload(e))
    entry("TRAILER!!!", 0, b"")
    with open(out, "wb") as f:
        f.write(gzip.compress(bytes(blob), mtime=0) if compress else bytes(blob))


def main():
    kind, out, entries = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    if kind == "zip":
        write_zip(out, entries)
    else:
        write_cpio(out, entries, kind == "cpio.gz")


main()
