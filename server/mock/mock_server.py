#!/usr/bin/env python3
"""Local stand-in for Quellon's web site, API and download service.

Run as: python3 -I mock_server.py --port 0 --state DIR --fixtures --fast --parent-pid PID

It listens on 127.0.0.1 only, prints one line "QL MOCK LISTENING <base>" on
standard output once it is ready and logs to standard error. Tests steer it
through JSON controls under /_mock/. Everything it knows lives in memory,
except the fixture files, which it builds under DIR/files.
"""

import argparse
import gzip
import hashlib
import html
import io
import json
import math
import os
import plistlib
import secrets
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, unquote, urlsplit

CONSENT_VERSION = "mkt-2026-10-29"
CONSENT_TEXT = ("Yes, email me news, offers and free updates from Quellon. "
                "I can unsubscribe at any time with the link at the end of every email.")
FIXTURE_VERSIONS = ("1.0.0", "1.1.0")
CENTER_VERSION = "1.1.0"
CENTER_NOTES = [
    "The catalogue refreshes faster after a long break.",
    "Downloads continue where they stopped after a dropped connection.",
    "Clearer messages when a sign-in has ended.",
]

# Every fixture file carries this time, so the same input gives the same bytes.
FIXED_DATE = (2026, 1, 1, 0, 0, 0)
FIXED_EPOCH = 1767225600
FIXED_ISO = "2026-01-01T00:00:00Z"

MAX_REQUEST_LINE = 8192
MAX_HEADER_BYTES = 16384
MAX_BODY = 64 * 1024
MAX_REPORT_BODY = 4 * 1024 * 1024
MAX_DRAIN = 16 * 1024 * 1024
MAX_LOG_ENTRIES = 20000
RATE_WINDOW = 60.0
RATE_STARTS = 10
DEVICE_LIFETIME = 600
ACCESS_LIFETIME = 3600
USER_CODE_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"
MOCK_PERSON_ID = "acct-mock-person"


def log(text):
    sys.stderr.write("mock: " + text + "\n")
    sys.stderr.flush()


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def now_iso():
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())


# ---------------------------------------------------------------------------
# Fixture builder: bundles with a seal, zip files and xar installer packages.

def seeded_bytes(seed, size):
    """Incompressible bytes that depend only on the seed."""
    return hashlib.shake_256(seed.encode("utf-8")).digest(size)


def version_number(version):
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    return (parts[0] << 16) | (parts[1] << 8) | parts[2]


def bundle_files(name, ext, bundle_id, version, executable, audio_unit=None):
    """Returns {path inside the bundle: (mode, bytes)} for a sealed bundle."""
    info = {
        "CFBundleDevelopmentRegion": "en",
        "CFBundleExecutable": name,
        "CFBundleIdentifier": bundle_id,
        "CFBundleInfoDictionaryVersion": "6.0",
        "CFBundleName": name,
        "CFBundlePackageType": "APPL" if ext == "app" else "BNDL",
        "CFBundleShortVersionString": version,
        "CFBundleVersion": version,
        "LSMinimumSystemVersion": "11.0",
    }
    if audio_unit is not None:
        kind, subtype = audio_unit
        info["AudioComponents"] = [{
            "type": kind,
            "subtype": subtype,
            "manufacturer": "Qlxn",
            "name": "Quellon: " + name,
            "version": version_number(version),
        }]
    readme = ("%s %s (%s)\nFixture bundle of the local mock service. "
              "Its executable is inert data.\n" % (name, version, ext)).encode("utf-8")
    files = {
        "Contents/Info.plist": (0o644, plistlib.dumps(info, fmt=plistlib.FMT_XML, sort_keys=True)),
        "Contents/MacOS/" + name: (0o755, executable),
        "Contents/Resources/ReadMe.txt": (0o644, readme),
    }
    seal = {
        "identifier": bundle_id,
        "files": {path: {"sha256": sha256_hex(data), "mode": mode}
                  for path, (mode, data) in sorted(files.items())},
    }
    files["Contents/_CodeSignature/CodeResources"] = (
        0o644, plistlib.dumps(seal, fmt=plistlib.FMT_XML, sort_keys=True))
    return files


class Tree:
    """Files under relative paths; folders are implied by the paths."""

    def __init__(self):
        self.files = {}

    def add(self, prefix, files):
        for path, (mode, data) in files.items():
            self.files[prefix + "/" + path] = (mode, data)

    def entries(self):
        folders = set()
        for path in self.files:
            parts = path.split("/")
            for i in range(1, len(parts)):
                folders.add("/".join(parts[:i]))
        items = [(p, "dir", 0o755, b"") for p in folders]
        items += [(p, "file", mode, data) for p, (mode, data) in self.files.items()]
        # A folder sorts before everything inside it.
        return sorted(items, key=lambda item: item[0])

    def size(self):
        return sum(len(data) for _, data in self.files.values())


def make_zip(tree):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as archive:
        for path, kind, mode, data in tree.entries():
            if kind == "dir":
                entry = zipfile.ZipInfo(path + "/", FIXED_DATE)
                entry.external_attr = ((0o040000 | mode) << 16) | 0x10
                entry.compress_type = zipfile.ZIP_STORED
            else:
                entry = zipfile.ZipInfo(path, FIXED_DATE)
                entry.external_attr = (0o100000 | mode) << 16
                # Seeded data does not compress; storing it keeps the build quick.
                entry.compress_type = zipfile.ZIP_STORED if len(data) > 65536 else zipfile.ZIP_DEFLATED
            entry.create_system = 3
            archive.writestr(entry, data)
    return buf.getvalue()


def make_cpio(entries):
    """A cpio archive in the portable "newc" form."""
    out = bytearray()

    def record(name, mode, nlink, data, ino):
        raw = name.encode("utf-8") + b"\0"
        fields = (ino, mode, 0, 0, nlink, FIXED_EPOCH, len(data), 0, 0, 0, 0, len(raw), 0)
        out.extend(b"070701" + b"".join(b"%08X" % value for value in fields))
        out.extend(raw)
        out.extend(b"\0" * (-len(out) % 4))
        out.extend(data)
        out.extend(b"\0" * (-len(out) % 4))

    for ino, (path, kind, mode, data) in enumerate(entries, 1):
        if kind == "dir":
            record(path, 0o040000 | mode, 2, b"", ino)
        else:
            record(path, 0o100000 | mode, 1, data, ino)
    record("TRAILER!!!", 0, 1, b"", 0)
    return bytes(out)


def make_xar(nodes):
    """A xar archive of nodes: ("file", name, bytes) or ("dir", name, [nodes]).

    Layout: 28-byte header, zlib-compressed TOC, then the heap, which starts
    with the SHA-1 of the compressed TOC and holds the file data in TOC order.
    """
    heap = bytearray(20)
    lines = []
    counter = [0]

    def emit(node, depth):
        counter[0] += 1
        pad = "  " * depth
        kind, name = node[0], node[1]
        lines.append('%s<file id="%d">' % (pad, counter[0]))
        lines.append("%s  <name>%s</name>" % (pad, html.escape(name, quote=False)))
        lines.append("%s  <type>%s</type>" % (pad, "file" if kind == "file" else "directory"))
        lines.append("%s  <mode>%s</mode>" % (pad, "0644" if kind == "file" else "0755"))
        lines.append("%s  <uid>0</uid>" % pad)
        lines.append("%s  <gid>0</gid>" % pad)
        lines.append("%s  <mtime>%s</mtime>" % (pad, FIXED_ISO))
        if kind == "file":
            data = node[2]
            digest = hashlib.sha1(data).hexdigest()
            lines.append("%s  <data>" % pad)
            lines.append("%s    <length>%d</length>" % (pad, len(data)))
            lines.append("%s    <offset>%d</offset>" % (pad, len(heap)))
            lines.append("%s    <size>%d</size>" % (pad, len(data)))
            lines.append('%s    <encoding style="application/octet-stream"/>' % pad)
            lines.append('%s    <archived-checksum style="sha1">%s</archived-checksum>' % (pad, digest))
            lines.append('%s    <extracted-checksum style="sha1">%s</extracted-checksum>' % (pad, digest))
            lines.append("%s  </data>" % pad)
            heap.extend(data)
        else:
            for child in node[2]:
                emit(child, depth + 1)
        lines.append("%s</file>" % pad)

    for node in nodes:
        emit(node, 2)
    toc = "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<xar>",
        "  <toc>",
        '    <checksum style="sha1">',
        "      <offset>0</offset>",
        "      <size>20</size>",
        "    </checksum>",
        "    <creation-time>%s</creation-time>" % FIXED_ISO[:-1],
    ] + lines + ["  </toc>", "</xar>", ""]).encode("utf-8")
    packed = zlib.compress(toc, 9)
    heap[0:20] = hashlib.sha1(packed).digest()
    header = struct.pack(">4sHHQQI", b"xar!", 28, 1, len(packed), len(toc), 1)
    return header + packed + bytes(heap)


def component_package(identifier, version, tree):
    """The three files of one component package: PackageInfo, Bom, Payload."""
    entries = tree.entries()
    info = ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<pkg-info identifier="%s" version="%s" install-location="/">\n'
            '</pkg-info>\n' % (identifier, version)).encode("utf-8")
    bom = "".join(path + "\n" for path in sorted(p for p, _, _, _ in entries)).encode("utf-8")
    payload = gzip.compress(make_cpio(entries), compresslevel=9, mtime=0)
    return [("file", "PackageInfo", info), ("file", "Bom", bom), ("file", "Payload", payload)]


def distribution(title, refs, version):
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<installer-gui-script minSpecVersion="2">',
             "    <title>%s</title>" % html.escape(title)]
    for identifier, name in refs:
        lines.append('    <pkg-ref id="%s" version="%s">#%s</pkg-ref>' % (identifier, version, name))
    lines += ["</installer-gui-script>", ""]
    return "\n".join(lines).encode("utf-8")


# Where each format's bundle lives inside an installer package's payload.
FORMAT_FOLDER = {
    "vst3": "Library/Audio/Plug-Ins/VST3",
    "au": "Library/Audio/Plug-Ins/Components",
    "app": "Applications",
}
FORMAT_EXT = {"vst3": "vst3", "au": "component", "app": "app"}


def plugin_executable(product_id, version, fmt):
    return (b"QLMOCK inert executable\0" + product_id.encode() + b"\0" +
            version.encode() + b"\0" + fmt.encode() + b"\n")


class Fixtures:
    """Builds every fixture file under a folder and remembers its facts."""

    def __init__(self, folder):
        self.folder = folder
        self.files = {}      # file name -> {"path", "sha256", "bytes"}
        self.artifacts = {}  # (product id, version) -> {format: artifact}
        os.makedirs(folder, exist_ok=True)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        temp = path + ".tmp-%d" % os.getpid()
        with open(temp, "wb") as out:
            out.write(data)
        os.replace(temp, path)
        self.files[name] = {"path": path, "sha256": sha256_hex(data), "bytes": len(data)}
        return self.files[name]

    def artifact(self, name, kind, bundle, installed):
        facts = self.files[name]
        return {"root": "cdn", "file": name, "type": kind, "sha256": facts["sha256"],
                "bytes": facts["bytes"], "installedBytes": installed, "bundle": bundle}

    def zip_product(self, product_id, version, bundle_id, base_name, groups):
        """groups: [(file name, [(format, (type, subtype) or None, executable bytes)])]"""
        found = {}
        for file_name, formats in groups:
            tree = Tree()
            sizes = {}
            for fmt, audio_unit, executable in formats:
                bundle = base_name + "." + FORMAT_EXT[fmt]
                files = bundle_files(base_name, FORMAT_EXT[fmt], bundle_id, version,
                                     executable, audio_unit)
                tree.add(bundle, files)
                sizes[fmt] = (bundle, sum(len(d) for _, d in files.values()))
            self.write(file_name, make_zip(tree))
            for fmt, (bundle, size) in sizes.items():
                found[fmt] = self.artifact(file_name, "zip", bundle, size)
        self.artifacts[(product_id, version)] = found

    def build_all(self):
        # M-Strip: the Audio Unit is large and incompressible, so a slowed
        # download can be caught part-way.
        version = "1.2.0"
        self.zip_product("mstrip", version, "com.quellon.m-strip", "M-Strip", [
            ("M-Strip-%s-au.zip" % version,
             [("au", ("aufx", "Mstr"), seeded_bytes("mstrip-au-" + version, 3200000))]),
            ("M-Strip-%s-vst3.zip" % version,
             [("vst3", None, plugin_executable("mstrip", version, "vst3"))]),
        ])
        version = "1.0.3"
        self.zip_product("squeeze-mini", version, "com.quellon.squeeze-mini", "Squeeze Mini", [
            ("Squeeze-Mini-%s.zip" % version,
             [("vst3", None, plugin_executable("squeeze-mini", version, "vst3")),
              ("au", ("aufx", "Sqzm"), plugin_executable("squeeze-mini", version, "au"))]),
        ])
        version = "1.1.0"
        self.zip_product("autosweep-mini", version, "com.quellon.autosweep-mini", "AutoSweep Mini", [
            ("AutoSweep-Mini-%s.zip" % version,
             [("vst3", None, plugin_executable("autosweep-mini", version, "vst3")),
              ("au", ("aufx", "Aswp"), plugin_executable("autosweep-mini", version, "au"))]),
        ])
        for version in FIXTURE_VERSIONS:
            groups = []
            for fmt in ("vst3", "au", "app"):
                unit = ("aufx", "QLsz") if fmt == "au" else None
                groups.append(("QL-Selftest-Zip-%s-%s.zip" % (version, fmt),
                               [(fmt, unit, plugin_executable("selftest-zip", version, fmt))]))
            self.zip_product("selftest-zip", version, "com.quellon.selftest-zip",
                             "QL Selftest Zip", groups)
            self.selftest_pkg(version)
        self.center_update()

    def selftest_pkg(self, version):
        bundle_id = "com.quellon.selftest-pkg"
        base_name = "QL Selftest Pkg"
        trees = {"app": Tree(), "plugins": Tree()}
        sizes = {}
        for fmt in ("vst3", "au", "app"):
            unit = ("aufx", "QLsp") if fmt == "au" else None
            files = bundle_files(base_name, FORMAT_EXT[fmt], bundle_id, version,
                                 plugin_executable("selftest-pkg", version, fmt), unit)
            bundle = base_name + "." + FORMAT_EXT[fmt]
            trees["app" if fmt == "app" else "plugins"].add(FORMAT_FOLDER[fmt] + "/" + bundle, files)
            sizes[fmt] = (bundle, sum(len(d) for _, d in files.values()))
        refs = [(bundle_id + ".app", "app.pkg"), (bundle_id + ".plugins", "plugins.pkg")]
        nodes = [("file", "Distribution", distribution(base_name, refs, version))]
        for identifier, name in refs:
            tree = trees[name[:-4]]
            nodes.append(("dir", name, component_package(identifier, version, tree)))
        file_name = "QL-Selftest-Pkg-%s.pkg" % version
        self.write(file_name, make_xar(nodes))
        self.artifacts[("selftest-pkg", version)] = {
            fmt: self.artifact(file_name, "pkg", bundle, size)
            for fmt, (bundle, size) in sizes.items()}

    def center_update(self):
        tree = Tree()
        tree.add("Quellon Center.app", bundle_files(
            "Quellon Center", "app", "com.quellon.center", CENTER_VERSION,
            plugin_executable("center", CENTER_VERSION, "app")))
        self.write("Quellon-Center-%s.zip" % CENTER_VERSION, make_zip(tree))


# ---------------------------------------------------------------------------
# Catalogue.

PRODUCTS = [
    {
        "id": "mstrip", "name": "M-Strip", "category": "Channel strip", "kind": "rack",
        "price": 0, "tagline": "All twelve Minis in one channel strip.",
        "description": "M-Strip chains the twelve free Minis into one strip: gate, EQ, "
                       "squeeze, sweep and more, each one a tap away.",
        "bullets": ["Twelve processors in one window", "Drag to reorder the chain",
                    "Audio Unit and VST3"],
        "presets": "120 factory chains", "latest": "1.2.0",
        "notes": ["Lower CPU use in the compressor.", "The chain order is kept per preset."],
        "packs": [{"title": "Factory chains", "detail": "120 presets", "state": "Included"}],
        "art": {"card": "mstrip-card", "hero": "mstrip-hero"},
        "bundleId": "com.quellon.m-strip", "bundleName": "M-Strip", "licenceProduct": "m-strip",
        "licence": "free",
    },
    {
        "id": "squeeze-mini", "name": "Squeeze Mini", "category": "Dynamics", "kind": "mini",
        "price": 0, "tagline": "One knob of glue.",
        "description": "A free bus compressor with a single amount control.",
        "bullets": ["One knob", "Auto make-up gain"],
        "presets": "12", "latest": "1.0.3",
        "notes": ["Smoother release at low amounts."],
        "packs": [],
        "art": {"card": "squeeze-mini-card"},
        "bundleId": "com.quellon.squeeze-mini", "bundleName": "Squeeze Mini",
        "licenceProduct": "squeeze-mini", "licence": "free",
    },
    {
        "id": "autosweep-mini", "name": "AutoSweep Mini", "category": "Filter", "kind": "mini",
        "price": 0, "tagline": "A filter that moves by itself.",
        "description": "A free tempo-synced filter sweep.",
        "bullets": ["Tempo sync", "Low-pass and high-pass"],
        "presets": "16", "latest": "1.1.0",
        "notes": ["New high-pass mode."],
        "packs": [],
        "art": {"card": "autosweep-mini-card"},
        "bundleId": "com.quellon.autosweep-mini", "bundleName": "AutoSweep Mini",
        "licenceProduct": "sweep-mini", "licence": "free",
    },
    {
        "id": "selftest-zip", "name": "QL Selftest Zip", "category": "Test", "kind": "test",
        "price": 0, "tagline": "A test product delivered as zip files.",
        "description": "Installed and removed by the self-test.",
        "bullets": ["VST3, Audio Unit and app, one zip each"],
        "presets": "", "latest": None,
        "notes": None,
        "packs": [],
        "art": {},
        "bundleId": "com.quellon.selftest-zip", "bundleName": "QL Selftest Zip",
        "licence": "free",
    },
    {
        "id": "selftest-pkg", "name": "QL Selftest Pkg", "category": "Test", "kind": "test",
        "price": 0, "tagline": "A test product delivered as one installer package.",
        "description": "Installed for all users and removed by the self-test.",
        "bullets": ["VST3, Audio Unit and app in one package"],
        "presets": "", "latest": None,
        "notes": None,
        "packs": [],
        "art": {},
        "bundleId": "com.quellon.selftest-pkg", "bundleName": "QL Selftest Pkg",
        "licence": "free",
    },
]
VERSIONED = ("selftest-zip", "selftest-pkg")
FORMAT_ORDER = ("vst3", "au", "app")


def catalogue_document(fixtures, fixture_version):
    products = []
    for item in PRODUCTS:
        latest = fixture_version if item["id"] in VERSIONED else item["latest"]
        notes = item["notes"]
        if notes is None:
            notes = ["Test build %s." % latest]
        artifacts = fixtures.artifacts.get((item["id"], latest), {}) if fixtures else {}
        formats = [f for f in FORMAT_ORDER if f in artifacts] if fixtures else ["vst3", "au"]
        distinct = {a["file"]: a["bytes"] for a in artifacts.values()}
        product = {}
        for key in ("id", "name", "category", "kind", "price", "tagline", "description",
                    "bullets", "presets"):
            product[key] = item[key]
        product["latest"] = latest
        product["sizeMB"] = max(1, int(round(sum(distinct.values()) / 1000000.0)))
        product["notes"] = notes
        product["packs"] = item["packs"]
        product["art"] = item["art"]
        product["bundleId"] = item["bundleId"]
        product["bundleName"] = item["bundleName"]
        if "licenceProduct" in item:
            product["licenceProduct"] = item["licenceProduct"]
        product["licence"] = item["licence"]
        product["minMacOS"] = "11.0"
        product["platforms"] = ["Apple silicon", "Intel"]
        product["formats"] = formats
        product["artifacts"] = {f: artifacts[f] for f in FORMAT_ORDER if f in artifacts}
        products.append(product)
    return {
        "schema": 1,
        "generated": FIXED_ISO,
        "note": "Catalogue of the local mock service.",
        "home": {
            "slides": [{"id": "mock", "eyebrow": "Local service",
                        "title": "Every flow, on this computer",
                        "text": "This catalogue comes from the mock service."}],
            "featured": ["mstrip"],
            "minis": ["squeeze-mini", "autosweep-mini"],
        },
        "products": products,
    }


# ---------------------------------------------------------------------------
# Service state.

class ApiFailure(Exception):
    def __init__(self, status, code, error, headers=None):
        Exception.__init__(self, code)
        self.status = status
        self.code = code
        self.error = error
        self.headers = headers or {}


class Service:
    def __init__(self, fixtures, fast):
        self.lock = threading.Lock()
        self.fixtures = fixtures
        self.fast = fast
        self.base = ""
        self.catalogues = {}
        for version in FIXTURE_VERSIONS:
            body = json.dumps(catalogue_document(fixtures, version), indent=2,
                              ensure_ascii=False).encode("utf-8") + b"\n"
            self.catalogues[version] = (body, '"%s"' % sha256_hex(body)[:32])
        self.fixture_version = FIXTURE_VERSIONS[0]
        self.drop_after = None
        self.throttle = 0
        self.corrupt = ""
        # Tests only: the download service answers every Range with the whole file.
        self.ignore_range = False
        self.url_ttl = 900.0
        self.links = {}
        self.devices = {}
        self.user_codes = {}
        self.starts = []
        self.accounts = {}
        self.emails = {}
        self.access = {}
        self.refresh = {}
        self.optins = {}
        self.unsubscribe = {}
        self.verifications = {}
        self.outbox = []
        self.served = []
        self.reports = {}
        self.add_account(MOCK_PERSON_ID, "Mock Person", "mock.person@example.com", True)

    # -- accounts ----------------------------------------------------------

    def add_account(self, account_id, name, email, verified):
        account = {"id": account_id, "name": name, "email": email, "verified": verified,
                   "marketing": {"state": "off"}, "unsubscribe": secrets.token_urlsafe(24)}
        self.accounts[account_id] = account
        self.emails[email.lower()] = account_id
        self.unsubscribe[account["unsubscribe"]] = account_id
        return account

    def send_mail(self, account, subject, text, html_body):
        link = self.base + "/u/" + account["unsubscribe"]
        text += "\nTo stop these emails, open this link:\n" + link + "\n"
        html_body += '<p><a href="%s">Unsubscribe</a></p>' % html.escape(link)
        self.outbox.append({
            "to": account["email"],
            "subject": subject,
            "text": text,
            "html": "<html><body>" + html_body + "</body></html>",
            "headers": {
                "From": "Quellon <hello@quellon.example>",
                "To": account["email"],
                "Subject": subject,
                "List-Unsubscribe": "<" + link + ">",
                "List-Unsubscribe-Post": "List-Unsubscribe=One-Click",
            },
            "sent": now_iso(),
        })

    def account_for(self, headers):
        value = headers.get("Authorization", "")
        if not value.startswith("Bearer "):
            raise ApiFailure(401, "session_expired", "Your sign-in has expired. Please sign in again.")
        record = self.access.get(value[7:].strip())
        if record is None or record["revoked"] or time.monotonic() >= record["expires"]:
            raise ApiFailure(401, "session_expired", "Your sign-in has expired. Please sign in again.")
        return self.accounts[record["account"]]

    def issue_tokens(self, account):
        access = secrets.token_urlsafe(32)
        refresh = secrets.token_urlsafe(48)
        self.access[access] = {"account": account["id"], "expires": time.monotonic() + ACCESS_LIFETIME,
                               "revoked": False}
        self.refresh[refresh] = {"account": account["id"], "access": access, "live": True}
        return {"ok": True, "access_token": access, "refresh_token": refresh,
                "token_type": "Bearer", "expires_in": ACCESS_LIFETIME,
                "account": {"id": account["id"], "name": account["name"],
                            "email": account["email"]}}

    def end_refresh(self, token):
        record = self.refresh.get(token)
        if record is None:
            return
        record["live"] = False
        access = self.access.get(record["access"])
        if access is not None:
            access["revoked"] = True

    # -- download links ----------------------------------------------------

    def issue_link(self, name):
        token = secrets.token_urlsafe(24)
        self.links[token] = {"file": name, "expires": time.monotonic() + self.url_ttl}
        return self.base + "/files/" + token + "/" + quote(name)

    # -- marketing -----------------------------------------------------------

    def void_optins(self, account_id):
        for record in self.optins.values():
            if record["account"] == account_id:
                record["state"] = "void"

    def set_marketing(self, account, state, version):
        account["marketing"] = {"state": state, "since": now_iso(), "consentVersion": version}
        if state != "pending":
            self.void_optins(account["id"])


# ---------------------------------------------------------------------------
# HTTP.

def mask_path(path):
    """The request path for the log, with every secret part left out."""
    for prefix in ("/files/", "/optin/", "/u/", "/verify/"):
        if path.startswith(prefix):
            rest = path[len(prefix):]
            tail = rest.split("/", 1)[1] if "/" in rest else ""
            return prefix + "*" + ("/" + tail if tail else "")
    return path


def page(title, body):
    return ("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<title>%s</title></head><body><h1>%s</h1>%s</body></html>\n"
            % (html.escape(title), html.escape(title), body)).encode("utf-8")


def parse_range(value, size):
    """(start, end) of a single byte range, "unsatisfiable", or None to ignore it."""
    value = value.strip()
    if not value.startswith("bytes="):
        return None
    wanted = value[6:].strip()
    first, dash, last = wanted.partition("-")
    digits = "0123456789"
    if not dash or "," in wanted:
        return None
    if first == "":
        if not last or any(c not in digits for c in last):
            return None
        count = int(last)
        if count == 0 or size == 0:
            return "unsatisfiable"
        return (max(0, size - count), size - 1)
    if any(c not in digits for c in first):
        return None
    start = int(first)
    if last == "":
        end = size - 1
    elif all(c in digits for c in last):
        end = min(int(last), size - 1)
        if int(last) < start:
            return None
    else:
        return None
    if start >= size:
        return "unsatisfiable"
    return (start, end)


def damage(data, offset):
    """Flips one byte in every 4 KiB block, counted from the file's start."""
    out = bytearray(data)
    first = (-offset) % 4096
    for i in range(first, len(out), 4096):
        out[i] ^= 0xFF
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuellonMock/1"
    sys_version = ""
    timeout = 30

    # -- plumbing ------------------------------------------------------------

    def version_string(self):
        return self.server_version

    @property
    def svc(self):
        return self.server.service

    def handle(self):
        try:
            BaseHTTPRequestHandler.handle(self)
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout):
            # A client that hangs up is no error.
            self.close_connection = True

    def handle_one_request(self):
        # A connection serves many requests; nothing of the last one may leak into the log.
        self.url_path = None
        self.range_header = None
        self.replied = False
        BaseHTTPRequestHandler.handle_one_request(self)

    def parse_request(self):
        if len(self.raw_requestline) > MAX_REQUEST_LINE:
            self.requestline = ""
            self.request_version = "HTTP/1.1"
            self.command = None
            self.send_error(414)
            return False
        if not BaseHTTPRequestHandler.parse_request(self):
            return False
        total = sum(len(k) + len(v) + 4 for k, v in self.headers.items())
        if total > MAX_HEADER_BYTES:
            self.send_error(431)
            return False
        return True

    def send_response(self, code, message=None):
        self.replied = True
        BaseHTTPRequestHandler.send_response(self, code, message)

    def log_request(self, code="-", size="-"):
        path = getattr(self, "url_path", None)
        if path is None:
            return
        entry = {"path": path, "status": int(code)}
        if getattr(self, "range_header", None) is not None:
            entry["range"] = self.range_header
        with self.svc.lock:
            self.svc.served.append(entry)
            if len(self.svc.served) > MAX_LOG_ENTRIES:
                del self.svc.served[0]
        log("%s %s %s" % (self.command, mask_path(path), code))

    def log_error(self, format, *args):
        # The standard message quotes the raw request line, which may hold a secret.
        pass

    def log_message(self, format, *args):
        pass

    def send_error(self, code, message=None, explain=None):
        sentences = {
            400: ("bad_request", "The request could not be read."),
            404: ("not_found", "There is nothing at that address."),
            405: ("method_not_allowed", "That address does not take this kind of request."),
            408: ("timeout", "The request took too long."),
            411: ("length_required", "The request must state its length."),
            413: ("too_large", "The request is too large."),
            414: ("too_long", "The address is too long."),
            431: ("headers_too_large", "The request headers are too large."),
            501: ("not_supported", "That kind of request is not supported."),
            505: ("not_supported", "That HTTP version is not supported."),
        }
        code_text, sentence = sentences.get(code, ("error", "The request failed."))
        self.close_connection = True
        try:
            self.send_json(code, {"ok": False, "code": code_text, "error": sentence})
        except OSError:
            pass

    def send_body(self, status, body, content_type, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, obj, headers=None):
        body = json.dumps(obj, ensure_ascii=False).encode("utf-8")
        self.send_body(status, body, "application/json; charset=utf-8", headers)

    def send_page(self, status, title, body):
        self.send_body(status, page(title, body), "text/html; charset=utf-8")

    def fail(self, status, code, error, headers=None):
        self.send_json(status, {"ok": False, "code": code, "error": error}, headers)

    def read_body(self, limit):
        if "Transfer-Encoding" in self.headers:
            self.send_error(411)
            return None
        value = self.headers.get("Content-Length", "0").strip() or "0"
        if not value.isdigit() or not value.isascii():
            self.send_error(400)
            return None
        length = int(value)
        if length > limit:
            # Read a moderate excess away so that the client sees the answer
            # rather than a reset connection.
            left = length if length <= MAX_DRAIN else 0
            while left > 0:
                chunk = self.rfile.read(min(65536, left))
                if not chunk:
                    break
                left -= len(chunk)
            self.send_error(413)
            return None
        data = b""
        while len(data) < length:
            chunk = self.rfile.read(length - len(data))
            if not chunk:
                self.close_connection = True
                return None
            data += chunk
        return data

    def json_body(self):
        if not self.body.strip():
            return {}
        try:
            value = json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            value = None
        if not isinstance(value, dict):
            raise ApiFailure(400, "bad_request", "The request body is not a JSON object.")
        return value

    def form_body(self):
        try:
            return parse_qs(self.body.decode("utf-8"), keep_blank_values=True)
        except UnicodeDecodeError:
            return {}

    # -- dispatch --------------------------------------------------------------

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_HEAD(self):
        self.dispatch("HEAD")

    def dispatch(self, method):
        if not self.path.startswith("/"):
            self.send_error(400)
            return
        parts = urlsplit(self.path)
        self.url_path = parts.path
        self.query = parse_qs(parts.query, keep_blank_values=True)
        self.range_header = self.headers.get("Range")
        limit = MAX_REPORT_BODY if parts.path == "/api/support/diagnostics" else MAX_BODY
        self.body = self.read_body(limit)
        if self.body is None:
            return
        route = self.route(method, parts.path)
        if route is None:
            return
        try:
            route()
        except ApiFailure as failure:
            self.fail(failure.status, failure.code, failure.error, failure.headers)
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout):
            raise
        except Exception as error:
            log("%s %s failed: %s" % (method, mask_path(parts.path), type(error).__name__))
            self.close_connection = True
            if not self.replied:
                self.fail(500, "server_error", "The mock service failed on this request.")

    def route(self, method, path):
        exact = {
            "/health": ("GET", self.health),
            "/api/catalogue": ("GET", self.catalogue),
            "/api/auth/device": ("POST", self.device_start),
            "/api/auth/token": ("POST", self.token),
            "/api/auth/logout": ("POST", self.logout),
            "/api/me": ("GET", self.me),
            "/api/consent-text": ("GET", self.consent_text),
            "/api/support/diagnostics": ("POST", self.diagnostics),
            "/api/register": ("POST", self.register_api),
            "/center/appcast.xml": ("GET", self.appcast),
            "/_mock/config": ("POST", self.control_config),
            "/_mock/reset_limits": ("POST", self.control_reset_limits),
            "/_mock/expire_access": ("POST", self.control_expire_access),
            "/_mock/approve": ("POST", self.control_approve),
            "/_mock/log": ("GET", self.control_log),
            "/_mock/mail": ("GET", self.control_mail),
        }
        both = {
            "/api/me/preferences": self.preferences,
            "/activate": self.activate,
            "/register": self.register_page,
        }
        prefixes = [
            ("/api/download/", ("GET",), self.download_link),
            ("/files/", ("GET", "HEAD"), self.files),
            ("/center/", ("GET", "HEAD"), self.center_file),
            ("/verify/", ("GET",), self.verify),
            ("/optin/", ("GET", "POST"), self.optin),
            ("/u/", ("GET", "POST"), self.unsubscribe),
        ]
        if path in exact:
            wanted, handler = exact[path]
            if method == wanted:
                return handler
        elif path in both:
            if method in ("GET", "POST"):
                return both[path]
        else:
            for prefix, methods, handler in prefixes:
                if path.startswith(prefix):
                    if method in methods:
                        return lambda: handler(path[len(prefix):])
                    break
            else:
                self.send_error(404)
                return None
        self.send_error(405)
        return None

    # -- service endpoints -----------------------------------------------------

    def health(self):
        self.send_json(200, {"ok": True})

    def catalogue(self):
        with self.svc.lock:
            body, tag = self.svc.catalogues[self.svc.fixture_version]
        asked = [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
        if tag in asked or "W/" + tag in asked or "*" in asked:
            # 304 carries no body, so it carries no Content-Length either.
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            return
        self.send_body(200, body, "application/json; charset=utf-8",
                       {"ETag": tag})

    def download_link(self, rest):
        pieces = [unquote(p) for p in rest.split("/")]
        fmt = (self.query.get("format") or [""])[0]
        with self.svc.lock:
            if len(pieces) != 2:
                raise ApiFailure(404, "no_version", "That product is not available for download.")
            product_id, version = pieces
            artifacts = self.svc.fixtures.artifacts.get((product_id, version)) if self.svc.fixtures else None
            if not artifacts or fmt not in artifacts:
                raise ApiFailure(404, "no_version",
                                 "That product is not available for download in this version or format.")
            artifact = artifacts[fmt]
            url = self.svc.issue_link(artifact["file"])
        self.send_json(200, {"ok": True, "files": {fmt: {"url": url, "sha256": artifact["sha256"]}}})

    def files(self, rest):
        token, slash, name = rest.partition("/")
        with self.svc.lock:
            link = self.svc.links.get(token)
            if link is None or not slash or unquote(name) != link["file"]:
                raise ApiFailure(404, "not_found", "That download link is not known.")
            if time.monotonic() >= link["expires"]:
                raise ApiFailure(410, "link_expired",
                                 "This download link has expired. Ask for a new one.")
            facts = self.svc.fixtures.files[link["file"]]
        self.stream(facts, link["file"], True)

    def center_file(self, rest):
        name = unquote(rest)
        facts = self.svc.fixtures.files.get(name) if self.svc.fixtures else None
        if facts is None or not name.startswith("Quellon-Center-"):
            raise ApiFailure(404, "not_found", "There is nothing at that address.")
        self.stream(facts, name, False)

    def stream(self, facts, name, shaped):
        """Sends a fixture file, whole or one range; shaped applies the download settings."""
        size = facts["bytes"]
        # The path comes from the fixture table only, never from the request.
        root = os.path.realpath(self.svc.fixtures.folder)
        path = os.path.realpath(facts["path"])
        if os.path.dirname(path) != root:
            raise ApiFailure(404, "not_found", "That download link is not known.")
        with self.svc.lock:
            honour = not (shaped and self.svc.ignore_range)
        wanted = parse_range(self.range_header, size) if self.range_header and honour else None
        if wanted == "unsatisfiable":
            raise ApiFailure(416, "range_not_satisfiable",
                             "The download is already complete.", {"Content-Range": "bytes */%d" % size})
        start, end = wanted if wanted else (0, size - 1)
        length = end - start + 1 if size else 0
        with self.svc.lock:
            cut, corrupt = None, False
            if shaped:
                cut, self.svc.drop_after = self.svc.drop_after, None
                corrupt = self.svc.corrupt == name
        self.send_response(206 if wanted else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Cache-Control", "no-store")
        if wanted:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if self.command == "HEAD":
            return
        goal = length if cut is None else min(length, cut)
        sent = 0
        pace = time.monotonic()
        with open(path, "rb") as source:
            source.seek(start)
            while sent < goal:
                rate = self.svc.throttle if shaped else 0
                step = 65536 if not rate else max(1024, min(65536, rate // 20))
                data = source.read(min(step, goal - sent))
                if not data:
                    break
                if corrupt:
                    data = damage(data, start + sent)
                self.wfile.write(data)
                sent += len(data)
                if rate:
                    pace += len(data) / float(rate)
                    delay = pace - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
                    else:
                        pace = time.monotonic()
        if sent < length:
            # Cut cleanly: everything sent arrives, then the connection ends.
            self.close_connection = True
            self.wfile.flush()

    def device_start(self):
        self.json_body()
        svc = self.svc
        with svc.lock:
            now = time.monotonic()
            svc.starts = [t for t in svc.starts if now - t < RATE_WINDOW]
            if len(svc.starts) >= RATE_STARTS:
                wait = max(1, int(math.ceil(RATE_WINDOW - (now - svc.starts[0]))))
                raise ApiFailure(429, "rate_limited",
                                 "Too many tries in a short time. Wait %d seconds and try again." % wait,
                                 {"Retry-After": str(wait)})
            svc.starts.append(now)
            device = secrets.token_urlsafe(32)
            while True:
                letters = "".join(secrets.choice(USER_CODE_LETTERS) for _ in range(8))
                user = letters[:4] + "-" + letters[4:]
                if user not in svc.user_codes:
                    break
            svc.devices[device] = {"user": user, "expires": now + DEVICE_LIFETIME,
                                   "state": "pending", "account": None}
            svc.user_codes[user] = device
            base = svc.base
        self.send_json(200, {
            "ok": True,
            "device_code": device,
            "user_code": user,
            "verification_uri": base + "/activate",
            "verification_uri_complete": base + "/activate?code=" + user,
            "interval": 1 if svc.fast else 5,
            "expires_in": DEVICE_LIFETIME,
        })

    def token(self):
        body = self.json_body()
        grant = body.get("grant")
        with self.svc.lock:
            if grant == "device":
                reply = self.device_grant(body.get("device_code"))
            elif grant == "refresh":
                reply = self.refresh_grant(body.get("refresh_token"))
            else:
                raise ApiFailure(400, "unsupported_grant", "That kind of sign-in is not known.")
        self.send_json(200, reply)

    def device_grant(self, code):
        record = self.svc.devices.get(code) if isinstance(code, str) else None
        if record is None or record["state"] == "used":
            raise ApiFailure(400, "invalid_grant", "This sign-in code is not valid. Start again.")
        if time.monotonic() >= record["expires"]:
            raise ApiFailure(400, "expired_token", "The code has expired. Start again.")
        if record["state"] == "denied":
            raise ApiFailure(400, "access_denied", "Sign-in was cancelled.")
        if record["state"] == "pending":
            raise ApiFailure(400, "authorization_pending", "Waiting for the sign-in to be approved.")
        record["state"] = "used"
        return self.svc.issue_tokens(self.svc.accounts[record["account"]])

    def refresh_grant(self, token):
        record = self.svc.refresh.get(token) if isinstance(token, str) else None
        if record is None or not record["live"]:
            raise ApiFailure(400, "invalid_grant", "Your sign-in has ended. Please sign in again.")
        self.svc.end_refresh(token)
        return self.svc.issue_tokens(self.svc.accounts[record["account"]])

    def logout(self):
        body = self.json_body()
        with self.svc.lock:
            token = body.get("refresh_token")
            if isinstance(token, str):
                self.svc.end_refresh(token)
            value = self.headers.get("Authorization", "")
            if value.startswith("Bearer "):
                access = self.svc.access.get(value[7:].strip())
                if access is not None:
                    access["revoked"] = True
        self.send_json(200, {"ok": True})

    def me(self):
        with self.svc.lock:
            account = self.svc.account_for(self.headers)
            reply = {"ok": True, "account": {"id": account["id"], "name": account["name"],
                                             "email": account["email"],
                                             "verified": account["verified"]}}
        self.send_json(200, reply)

    def preferences(self):
        if self.command not in ("GET", "POST"):
            raise ApiFailure(405, "method_not_allowed", "That address does not take this kind of request.")
        body = self.json_body() if self.command == "POST" else None
        with self.svc.lock:
            account = self.svc.account_for(self.headers)
            if body is not None:
                wanted = body.get("marketing")
                version = body.get("consentVersion")
                if not isinstance(wanted, bool) or not isinstance(version, str):
                    raise ApiFailure(400, "bad_request",
                                     "Say whether email offers should be on, and under which wording.")
                if version != CONSENT_VERSION:
                    raise ApiFailure(409, "consent_outdated",
                                     "The wording of this agreement has changed. "
                                     "Read the new wording and try again.")
                state = account["marketing"]["state"]
                if not wanted:
                    self.svc.set_marketing(account, "off", version)
                elif state != "on":
                    self.svc.set_marketing(account, "pending", version)
                    self.send_optin(account, version)
            reply = {"ok": True, "marketing": dict(account["marketing"])}
        self.send_json(200, reply)

    def send_optin(self, account, version):
        token = secrets.token_urlsafe(24)
        self.svc.optins[token] = {"account": account["id"], "version": version, "state": "pending"}
        link = self.svc.base + "/optin/" + token
        text = ("Hello %s,\n\nYou asked for email from Quellon. The wording you agreed to:\n\n%s\n\n"
                "To confirm, open this link:\n%s\n\nIf you did not ask for this, ignore this email.\n"
                % (account["name"] or "there", CONSENT_TEXT, link))
        body = ("<p>Hello %s,</p><p>You asked for email from Quellon. The wording you agreed to:</p>"
                "<blockquote>%s</blockquote><p><a href=\"%s\">Confirm my email offers</a></p>"
                % (html.escape(account["name"] or "there"), html.escape(CONSENT_TEXT),
                   html.escape(link)))
        self.svc.send_mail(account, "Confirm your email offers from Quellon", text, body)

    def consent_text(self):
        self.send_json(200, {"ok": True, "version": CONSENT_VERSION, "text": CONSENT_TEXT})

    def diagnostics(self):
        report = self.json_body()
        if not report:
            raise ApiFailure(400, "bad_request", "The report is empty.")
        with self.svc.lock:
            report_id = "QL-" + secrets.token_hex(4).upper()
            self.svc.reports[report_id] = report
        self.send_json(200, {"ok": True, "id": report_id})

    def register_account(self, email, name):
        if not isinstance(email, str) or not isinstance(name, (str, type(None))):
            raise ApiFailure(400, "bad_request", "Give an email address and a name.")
        email = email.strip()
        local, at, domain = email.rpartition("@")
        if (not at or not local or "." not in domain or len(email) > 254
                or any(c.isspace() or ord(c) < 32 for c in email) or "@" in local):
            raise ApiFailure(400, "invalid_email", "Enter a valid email address.")
        name = (name or "").strip()[:200]
        with self.svc.lock:
            if email.lower() in self.svc.emails:
                raise ApiFailure(409, "email_taken", "An account with that email address exists already.")
            account = self.svc.add_account("acct-" + secrets.token_hex(6), name, email, False)
            token = secrets.token_urlsafe(24)
            self.svc.verifications[token] = account["id"]
            link = self.svc.base + "/verify/" + token
            text = ("Hello %s,\n\nWelcome to Quellon. To confirm your email address, open this link:\n"
                    "%s\n\nIf you did not make an account, ignore this email.\n"
                    % (name or "there", link))
            body = ("<p>Hello %s,</p><p>Welcome to Quellon.</p>"
                    "<p><a href=\"%s\">Confirm my email address</a></p>"
                    % (html.escape(name or "there"), html.escape(link)))
            self.svc.send_mail(account, "Confirm your email address for Quellon", text, body)
        return account, local[0] + "***@" + domain

    def register_api(self):
        body = self.json_body()
        account, masked = self.register_account(body.get("email"), body.get("name"))
        self.send_json(200, {"ok": True, "account": {"id": account["id"], "email": masked},
                             "verification": "sent"})

    def appcast(self):
        name = "Quellon-Center-%s.zip" % CENTER_VERSION
        facts = self.svc.fixtures.files.get(name) if self.svc.fixtures else None
        items = ""
        if facts is not None:
            url = self.svc.base + "/center/" + quote(name)
            notes = "".join("<li>%s</li>" % html.escape(n) for n in CENTER_NOTES)
            items = ("    <item>\n"
                     "      <title>Quellon Center %s</title>\n"
                     "      <pubDate>Thu, 01 Jan 2026 00:00:00 +0000</pubDate>\n"
                     "      <sparkle:version>%s</sparkle:version>\n"
                     "      <sparkle:shortVersionString>%s</sparkle:shortVersionString>\n"
                     "      <sparkle:minimumSystemVersion>11.0</sparkle:minimumSystemVersion>\n"
                     "      <description><![CDATA[<ul>%s</ul>]]></description>\n"
                     "      <enclosure url=\"%s\" length=\"%d\" type=\"application/octet-stream\"/>\n"
                     "    </item>\n" % (CENTER_VERSION, version_number(CENTER_VERSION),
                                        CENTER_VERSION, notes, html.escape(url), facts["bytes"]))
        feed = ('<?xml version="1.0" encoding="utf-8"?>\n'
                '<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">\n'
                "  <channel>\n"
                "    <title>Quellon Center</title>\n"
                "    <language>en</language>\n" + items +
                "  </channel>\n"
                "</rss>\n")
        self.send_body(200, feed.encode("utf-8"), "application/rss+xml; charset=utf-8")

    # -- web pages ---------------------------------------------------------------

    def verify(self, token):
        with self.svc.lock:
            account_id = self.svc.verifications.get(unquote(token))
            if account_id is not None:
                self.svc.accounts[account_id]["verified"] = True
        if account_id is None:
            self.send_page(404, "Link not known", "<p>This confirmation link is not known.</p>")
            return
        self.send_page(200, "Email address confirmed",
                       "<p>Your email address is confirmed. You can sign in to the Quellon Center now.</p>")

    def optin(self, token):
        with self.svc.lock:
            record = self.svc.optins.get(unquote(token))
            state = record["state"] if record else None
            if record and self.command == "POST" and state == "pending":
                account = self.svc.accounts[record["account"]]
                self.svc.set_marketing(account, "on", record["version"])
                for other in self.svc.optins.values():
                    if other["account"] == account["id"] and other["state"] == "pending":
                        other["state"] = "used"
                record["state"] = "used"
        if record is None:
            self.send_page(404, "Link not known", "<p>This link is not known.</p>")
        elif state == "void":
            self.send_page(410, "Link no longer valid",
                           "<p>This link no longer works: the email offers were turned off "
                           "after it was sent.</p>")
        elif state == "used":
            self.send_page(200, "Email offers confirmed", "<p>Your email offers are on.</p>")
        elif self.command == "POST":
            self.send_page(200, "Email offers confirmed",
                           "<p>Thank you. Your email offers from Quellon are on.</p>")
        else:
            self.send_page(200, "Confirm your email offers",
                           "<p>%s</p><form method=\"post\"><button type=\"submit\">Confirm</button></form>"
                           % html.escape(CONSENT_TEXT))

    def unsubscribe(self, token):
        form = self.form_body() if self.command == "POST" else {}
        with self.svc.lock:
            account_id = self.svc.unsubscribe.get(unquote(token))
            one_click = form.get("List-Unsubscribe") == ["One-Click"]
            if account_id is not None and self.command == "POST" and one_click:
                account = self.svc.accounts[account_id]
                version = account["marketing"].get("consentVersion", CONSENT_VERSION)
                self.svc.set_marketing(account, "off", version)
        if account_id is None:
            self.send_page(404, "Link not known", "<p>This unsubscribe link is not known.</p>")
        elif self.command == "GET":
            self.send_page(200, "Unsubscribe",
                           "<p>Stop the news and offers from Quellon?</p><form method=\"post\">"
                           "<input type=\"hidden\" name=\"List-Unsubscribe\" value=\"One-Click\">"
                           "<button type=\"submit\">Unsubscribe</button></form>")
        elif not one_click:
            self.send_page(400, "Unsubscribe", "<p>This request did not ask to unsubscribe.</p>")
        else:
            self.send_page(200, "Unsubscribed", "<p>You will get no more news or offers from Quellon.</p>")

    def activate(self):
        if self.command == "GET":
            code = (self.query.get("code") or [""])[0][:20]
            self.send_page(200, "Sign in to the Quellon Center",
                           "<p>Check that the code matches the one the Center shows.</p>"
                           "<form method=\"post\"><input name=\"code\" value=\"%s\">"
                           "<button name=\"action\" value=\"approve\">Approve</button>"
                           "<button name=\"action\" value=\"deny\">Cancel</button></form>"
                           % html.escape(code))
            return
        form = self.form_body()
        code = (form.get("code") or [""])[0].strip().upper()
        deny = (form.get("action") or [""])[0] == "deny"
        with self.svc.lock:
            ok = self.mark_device(code, None, deny) == 200
        if not ok:
            self.send_page(404, "Code not known", "<p>No sign-in is waiting for that code.</p>")
        elif deny:
            self.send_page(200, "Sign-in cancelled", "<p>The sign-in was cancelled.</p>")
        else:
            self.send_page(200, "Signed in", "<p>You can go back to the Quellon Center.</p>")

    def register_page(self):
        if self.command == "GET":
            self.send_page(200, "Create a free Quellon account",
                           "<form method=\"post\"><label>Email <input name=\"email\" type=\"email\"></label>"
                           "<label>Name <input name=\"name\"></label>"
                           "<button type=\"submit\">Create account</button></form>")
            return
        form = self.form_body()
        try:
            self.register_account((form.get("email") or [""])[0], (form.get("name") or [""])[0])
        except ApiFailure as failure:
            self.send_page(failure.status, "Account not created", "<p>%s</p>" % html.escape(failure.error))
            return
        self.send_page(200, "Check your email", "<p>We sent you a link to confirm your email address.</p>")

    # -- controls ------------------------------------------------------------------

    def control_config(self):
        body = self.json_body()
        known = ("drop_after", "throttle", "corrupt", "ignore_range", "url_ttl", "fixture_version")
        for key in body:
            if key not in known:
                raise ApiFailure(400, "unknown_setting", "There is no setting called %s." % key)

        def whole(value, allow_none=False):
            if value is None and allow_none:
                return True
            return isinstance(value, int) and not isinstance(value, bool) and value >= 0

        if "drop_after" in body and not whole(body["drop_after"], True):
            raise ApiFailure(400, "bad_setting", "drop_after must be a whole number of bytes.")
        if "throttle" in body and not whole(body["throttle"]):
            raise ApiFailure(400, "bad_setting", "throttle must be a whole number of bytes per second.")
        if "corrupt" in body and not isinstance(body["corrupt"], str):
            raise ApiFailure(400, "bad_setting", "corrupt must name a file.")
        if "ignore_range" in body and not isinstance(body["ignore_range"], bool):
            raise ApiFailure(400, "bad_setting", "ignore_range must be true or false.")
        ttl = body.get("url_ttl", 0)
        if "url_ttl" in body and (isinstance(ttl, bool) or not isinstance(ttl, (int, float))
                                  or ttl < 0 or ttl != ttl):
            raise ApiFailure(400, "bad_setting", "url_ttl must be a number of seconds.")
        if "fixture_version" in body and body["fixture_version"] not in FIXTURE_VERSIONS:
            raise ApiFailure(400, "bad_setting", "fixture_version must be 1.0.0 or 1.1.0.")
        with self.svc.lock:
            if "drop_after" in body:
                self.svc.drop_after = body["drop_after"]
            if "throttle" in body:
                self.svc.throttle = body["throttle"]
            if "corrupt" in body:
                self.svc.corrupt = body["corrupt"]
            if "ignore_range" in body:
                self.svc.ignore_range = body["ignore_range"]
            if "url_ttl" in body:
                self.svc.url_ttl = float(ttl)
            if "fixture_version" in body:
                self.svc.fixture_version = body["fixture_version"]
        self.send_json(200, {"ok": True})

    def control_reset_limits(self):
        self.json_body()
        with self.svc.lock:
            self.svc.starts = []
        self.send_json(200, {"ok": True})

    def control_expire_access(self):
        self.json_body()
        with self.svc.lock:
            for record in self.svc.access.values():
                record["expires"] = 0
        self.send_json(200, {"ok": True})

    def mark_device(self, user_code, account_id, deny):
        """Approves or refuses a waiting code; returns an HTTP status."""
        device = self.svc.user_codes.get(user_code)
        record = self.svc.devices.get(device)
        if record is None or record["state"] == "used":
            return 404
        if deny:
            record["state"] = "denied"
            return 200
        account = self.svc.accounts.get(account_id or MOCK_PERSON_ID)
        if account is None:
            return 404
        if not account["verified"]:
            return 403
        record["state"] = "approved"
        record["account"] = account["id"]
        return 200

    def control_approve(self):
        body = self.json_body()
        code = body.get("user_code")
        account_id = body.get("account")
        if not isinstance(code, str) or not isinstance(account_id, (str, type(None))):
            raise ApiFailure(400, "bad_request", "Give the user code to approve.")
        with self.svc.lock:
            if account_id is not None and account_id not in self.svc.accounts:
                raise ApiFailure(404, "unknown_account", "There is no account with that identifier.")
            status = self.mark_device(code.strip().upper(), account_id, body.get("deny") is True)
        if status == 404:
            raise ApiFailure(404, "unknown_code", "No sign-in is waiting for that code.")
        if status == 403:
            raise ApiFailure(403, "email_unverified",
                             "Confirm your email address first: open the link in the email we sent you.")
        self.send_json(200, {"ok": True})

    def control_log(self):
        with self.svc.lock:
            entries = list(self.svc.served)
        self.send_json(200, {"ok": True, "log": entries})

    def control_mail(self):
        with self.svc.lock:
            mails = list(self.svc.outbox)
        self.send_json(200, {"ok": True, "mail": mails})


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # Skips the name lookup of the standard server, which can stall without DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout)):
            return
        log("request failed: %s" % type(error).__name__)


# ---------------------------------------------------------------------------
# Process.

def parent_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    try:
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        return state not in ("Z", "X")
    except FileNotFoundError:
        return False
    except (OSError, IndexError):
        return True


def watch_parent(pid, server):
    while parent_alive(pid):
        time.sleep(0.5)
    log("parent process %d has gone; stopping" % pid)
    server.shutdown()


def main(argv):
    parser = argparse.ArgumentParser(description="Local mock of the Quellon web service.")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--state", required=True)
    parser.add_argument("--fixtures", action="store_true")
    parser.add_argument("--fast", action="store_true")
    parser.add_argument("--parent-pid", type=int)
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")

    state = os.path.abspath(args.state)
    os.makedirs(state, exist_ok=True)
    fixtures = None
    if args.fixtures:
        started = time.monotonic()
        fixtures = Fixtures(os.path.join(state, "files"))
        fixtures.build_all()
        log("fixtures built in %.2f s" % (time.monotonic() - started))

    service = Service(fixtures, args.fast)
    server = Server(("127.0.0.1", args.port), Handler)
    server.service = service
    port = server.server_address[1]
    service.base = "http://127.0.0.1:%d" % port

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.parent_pid:
        threading.Thread(target=watch_parent, args=(args.parent_pid, server), daemon=True).start()

    sys.stdout.write("QL MOCK LISTENING %s\n" % service.base)
    sys.stdout.flush()
    log("listening on %s, state in %s" % (service.base, state))
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    log("stopped")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
