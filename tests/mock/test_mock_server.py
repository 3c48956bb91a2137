"""End-to-end tests of server/mock/mock_server.py over HTTP on 127.0.0.1.

Each test class starts its own mock the way the self-test does and talks to it
only through HTTP; fixture files are checked with unzip, bsdtar and sha256sum.
"""

import hashlib
import http.client
import json
import os
import plistlib
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest
import zlib
from urllib.parse import urlsplit

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "server", "mock", "mock_server.py")
CONSENT_VERSION = "mkt-2026-10-29"
CONSENT_TEXT = ("Yes, email me news, offers and free updates from Quellon. "
                "I can unsubscribe at any time with the link at the end of every email.")
LISTENING = re.compile(r"QL MOCK LISTENING (http://127\.0\.0\.1:(\d+))\n")


class Mock:
    """One running mock, started exactly as the self-test starts it."""

    def __init__(self, parent_pid=None, fixtures=True):
        self.folder = tempfile.mkdtemp(prefix="qlmock-test-")
        self.state = os.path.join(self.folder, "state")
        os.makedirs(self.state)
        self.log_path = os.path.join(self.folder, "mock.log")
        self.log_file = open(self.log_path, "wb")
        args = ["/usr/bin/env", "python3", "-I", SCRIPT, "--port", "0", "--state", self.state]
        if fixtures:
            args.append("--fixtures")
        args += ["--fast", "--parent-pid", str(parent_pid or os.getpid())]
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=self.log_file)
        self.first_output = self._read_line(60)
        match = LISTENING.fullmatch(self.first_output)
        if not match:
            self.stop()
            raise AssertionError("no listening line, got %r; log: %s"
                                 % (self.first_output, self.log_text()))
        self.base = match.group(1)
        self.port = int(match.group(2))

    def _read_line(self, limit):
        data = b""
        deadline = time.monotonic() + limit
        fd = self.proc.stdout.fileno()
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                break
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            data += chunk
        return data.decode("utf-8", "replace")

    def rest_of_stdout(self):
        return self.proc.stdout.read()

    def log_text(self):
        self.log_file.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.log_file.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    # -- HTTP -----------------------------------------------------------------

    def request(self, method, path, body=None, headers=None, json_body=None, form=None):
        """Returns (status, headers, body bytes)."""
        headers = dict(headers or {})
        if json_body is not None:
            body = json.dumps(json_body).encode("utf-8")
            headers.setdefault("Content-Type", "application/json")
        if form is not None:
            body = form.encode("utf-8")
            headers.setdefault("Content-Type", "application/x-www-form-urlencoded")
        if path.startswith("http://"):
            path = path[len(self.base):]
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            conn.request(method, path, body=body, headers=headers)
            resp = conn.getresponse()
            data = resp.read()
            return resp.status, resp, data
        finally:
            conn.close()

    def api(self, method, path, obj=None, token=None, headers=None):
        """Returns (status, reply object or None, response)."""
        headers = dict(headers or {})
        if token:
            headers["Authorization"] = "Bearer " + token
        status, resp, data = self.request(method, path, headers=headers,
                                          json_body=obj if obj is not None else None)
        try:
            reply = json.loads(data.decode("utf-8")) if data else None
        except ValueError:
            reply = None
        return status, reply, resp

    def hook(self, name, body=None):
        status, reply, _ = self.api("POST", "/_mock/" + name, body if body is not None else {})
        if status != 200 or reply != {"ok": True}:
            raise AssertionError("control %s failed: %s %r" % (name, status, reply))

    def served(self):
        return self.api("GET", "/_mock/log")[1]["log"]

    def mail(self):
        return self.api("GET", "/_mock/mail")[1]["mail"]

    def mail_text(self):
        return self.request("GET", "/_mock/mail")[2].decode("utf-8")

    def catalogue(self):
        status, reply, resp = self.api("GET", "/api/catalogue")
        assert status == 200, status
        return reply, resp.getheader("ETag")

    def product(self, product_id):
        for product in self.catalogue()[0]["products"]:
            if product["id"] == product_id:
                return product
        raise AssertionError("no product " + product_id)

    def link(self, product, fmt):
        status, reply, _ = self.api(
            "GET", "/api/download/%s/%s?os=mac&format=%s" % (product["id"], product["latest"], fmt))
        assert status == 200, (status, reply)
        return reply["files"][fmt]

    def device(self):
        status, reply, _ = self.api("POST", "/api/auth/device", {"client": "test"})
        assert status == 200, (status, reply)
        return reply

    def poll(self, device):
        return self.api("POST", "/api/auth/token",
                        {"grant": "device", "device_code": device["device_code"]})

    def sign_in(self, account=None):
        device = self.device()
        body = {"user_code": device["user_code"]}
        if account:
            body["account"] = account
        self.hook("approve", body)
        status, reply, _ = self.poll(device)
        assert status == 200, (status, reply)
        return reply


def mail_links(base, outbox_text):
    """The addresses on the mock's host in the outbox, as the self-test reads them."""
    text = outbox_text.replace("\\/", "/").replace("&amp;", "&")
    return re.findall(re.escape(base) + r"/[^\s\"'<>\\)]+", text)


# ---------------------------------------------------------------------------
# The program's strict catalogue reader, restated: every required key present
# and not null, every value of the right JSON kind, formats only vst3/au/app.

TEXT, INT, TEXTS, OBJ = "text", "integer", "list of text", "object"


def _kind_ok(value, kind):
    if kind == TEXT:
        return isinstance(value, str)
    if kind == INT:
        return type(value) is int and -2 ** 63 <= value < 2 ** 63
    if kind == TEXTS:
        return isinstance(value, list) and all(isinstance(v, str) for v in value)
    if kind == OBJ:
        return isinstance(value, dict)
    raise ValueError(kind)


def _keys(obj, table, where, problems):
    if not isinstance(obj, dict):
        problems.append("%s is not an object" % where)
        return False
    for key, kind, required in table:
        value = obj.get(key)
        if value is None:
            if required:
                problems.append("%s lacks %s" % (where, key))
        elif kind is not None and not _kind_ok(value, kind):
            problems.append("%s.%s is not %s" % (where, key, kind))
    return True


PRODUCT_TABLE = [
    ("id", TEXT, True), ("name", TEXT, True), ("category", TEXT, True), ("kind", TEXT, True),
    ("price", INT, True), ("tagline", TEXT, True), ("description", TEXT, True),
    ("bullets", TEXTS, True), ("presets", TEXT, True), ("latest", TEXT, True),
    ("sizeMB", INT, True), ("upgrade", TEXT, False), ("notes", TEXTS, True),
    ("packs", None, True), ("art", OBJ, True), ("bundleId", TEXT, True),
    ("bundleName", TEXT, True), ("licenceProduct", TEXT, False), ("licence", TEXT, True),
    ("minMacOS", TEXT, True), ("platforms", TEXTS, True), ("formats", TEXTS, True),
    ("artifacts", OBJ, True),
]
ARTIFACT_TABLE = [
    ("root", TEXT, True), ("file", TEXT, True), ("type", TEXT, True), ("sha256", TEXT, True),
    ("bytes", INT, True), ("installedBytes", INT, False), ("bundle", TEXT, True), ("url", TEXT, False),
]


def strict_catalogue_problems(doc):
    problems = []
    if not _keys(doc, [("schema", INT, True), ("generated", TEXT, False), ("note", TEXT, False),
                       ("roots", OBJ, False), ("home", OBJ, True), ("products", None, True)],
                 "catalogue", problems):
        return problems
    if doc.get("schema") != 1:
        problems.append("schema is not 1")
    home = doc.get("home") or {}
    _keys(home, [("slides", None, True), ("featured", TEXTS, True), ("minis", TEXTS, True)],
          "home", problems)
    for i, slide in enumerate(home.get("slides") or []):
        _keys(slide, [(k, TEXT, True) for k in ("id", "eyebrow", "title", "text")],
              "slide %d" % i, problems)
    products = doc.get("products")
    if not isinstance(products, list) or not products:
        problems.append("products is not a non-empty list")
        return problems
    for product in products:
        where = "product %s" % (product.get("id") if isinstance(product, dict) else "?")
        if not _keys(product, PRODUCT_TABLE, where, problems):
            continue
        packs = product.get("packs")
        if not isinstance(packs, list):
            problems.append(where + ".packs is not a list")
        else:
            for pack in packs:
                _keys(pack, [(k, TEXT, True) for k in ("title", "detail", "state")],
                      where + " pack", problems)
        art = product.get("art")
        if isinstance(art, dict):
            _keys(art, [("card", TEXT, False), ("hero", TEXT, False)], where + ".art", problems)
        for fmt in product.get("formats") or []:
            if fmt not in ("vst3", "au", "app"):
                problems.append("%s has format %r" % (where, fmt))
        for key, artifact in (product.get("artifacts") or {}).items():
            aw = "%s artifact %s" % (where, key)
            if _keys(artifact, ARTIFACT_TABLE, aw, problems):
                digest = artifact.get("sha256")
                if not (isinstance(digest, str) and re.fullmatch(r"[0-9a-f]{64}", digest)):
                    problems.append(aw + " sha256 is not 64 lower-case hex digits")
    return problems


# ---------------------------------------------------------------------------


class ProcessTests(unittest.TestCase):

    def test_listening_line_is_the_first_output_and_only_loopback_is_bound(self):
        mock = Mock()
        try:
            self.assertRegex(mock.first_output, r"^QL MOCK LISTENING http://127\.0\.0\.1:\d+\n$")
            status, reply, resp = mock.api("GET", "/health")
            self.assertEqual((status, reply), (200, {"ok": True}))
            self.assertEqual(resp.getheader("Content-Length"), str(len(b'{"ok": true}')))
            # Every listening socket of the process is on 127.0.0.1 at the announced port.
            inodes = set()
            fd_dir = "/proc/%d/fd" % mock.proc.pid
            for fd in os.listdir(fd_dir):
                try:
                    target = os.readlink(os.path.join(fd_dir, fd))
                except OSError:
                    continue
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
            listening = []
            for table in ("/proc/net/tcp", "/proc/net/tcp6"):
                with open(table) as f:
                    for line in f.readlines()[1:]:
                        fields = line.split()
                        if fields[3] == "0A" and fields[9] in inodes:
                            listening.append(fields[1])
            self.assertEqual(listening, ["0100007F:%04X" % mock.port])
        finally:
            mock.stop()

    def test_sigterm_ends_it(self):
        mock = Mock()
        try:
            mock.proc.terminate()
            self.assertEqual(mock.proc.wait(10), 0)
            self.assertEqual(mock.rest_of_stdout(), b"")
        finally:
            mock.stop()

    def test_exits_by_itself_when_the_parent_has_gone(self):
        parent = subprocess.Popen(["sleep", "600"])
        mock = Mock(parent_pid=parent.pid)
        try:
            self.assertEqual(mock.api("GET", "/health")[0], 200)
            self.assertIsNone(mock.proc.poll())
            parent.kill()
            parent.wait()
            self.assertEqual(mock.proc.wait(10), 0)
            self.assertEqual(mock.rest_of_stdout(), b"")
            self.assertIn("parent process", mock.log_text())
        finally:
            if parent.poll() is None:
                parent.kill()
                parent.wait()
            mock.stop()

    def test_without_fixtures_the_catalogue_still_reads_but_offers_no_files(self):
        mock = Mock(fixtures=False)
        try:
            doc, _ = mock.catalogue()
            self.assertEqual(strict_catalogue_problems(doc), [])
            self.assertTrue(all(p["artifacts"] == {} for p in doc["products"]))
            status, reply, _ = mock.api("GET", "/api/download/mstrip/1.2.0?os=mac&format=au")
            self.assertEqual((status, reply["code"]), (404, "no_version"))
            self.assertFalse(os.path.exists(os.path.join(mock.state, "files")))
        finally:
            mock.stop()


class CatalogueAndDownloadTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()
        cls.tmp = tempfile.mkdtemp(prefix="qlmock-dl-")

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.mock.hook("config", {"drop_after": None, "throttle": 0, "corrupt": "",
                                  "url_ttl": 900, "fixture_version": "1.0.0"})

    def download(self, url, headers=None):
        return self.mock.request("GET", url, headers=headers)

    def test_catalogue_passes_the_strict_reader_and_holds_the_fixture_products(self):
        doc, _ = self.mock.catalogue()
        self.assertEqual(strict_catalogue_problems(doc), [])
        products = {p["id"]: p for p in doc["products"]}
        self.assertEqual(set(products),
                         {"mstrip", "squeeze-mini", "autosweep-mini", "selftest-zip", "selftest-pkg"})
        links = {p.get("licenceProduct"): p["id"] for p in doc["products"]}
        self.assertEqual(links["m-strip"], "mstrip")
        self.assertEqual(links["sweep-mini"], "autosweep-mini")
        self.assertEqual(links["squeeze-mini"], "squeeze-mini")
        self.assertNotIn("autosweep-mini", links)
        mstrip = products["mstrip"]
        self.assertEqual((mstrip["bundleId"], mstrip["bundleName"]), ("com.quellon.m-strip", "M-Strip"))
        au = mstrip["artifacts"]["au"]
        self.assertEqual((au["root"], au["bundle"]), ("cdn", "M-Strip.component"))
        self.assertGreater(au["bytes"], 3000000)
        zip_product = products["selftest-zip"]
        self.assertEqual(zip_product["bundleId"], "com.quellon.selftest-zip")
        self.assertEqual(zip_product["formats"], ["vst3", "au", "app"])
        self.assertEqual({a["bundle"] for a in zip_product["artifacts"].values()},
                         {"QL Selftest Zip.vst3", "QL Selftest Zip.component", "QL Selftest Zip.app"})
        self.assertEqual(len({a["file"] for a in zip_product["artifacts"].values()}), 3)
        self.assertTrue(all(a["type"] == "zip" and a["root"] == "cdn"
                            for a in zip_product["artifacts"].values()))
        pkg = products["selftest-pkg"]
        self.assertEqual(pkg["formats"], ["vst3", "au", "app"])
        self.assertEqual(len({a["file"] for a in pkg["artifacts"].values()}), 1)
        self.assertTrue(all(a["type"] == "pkg" and a["root"] == "cdn"
                            for a in pkg["artifacts"].values()))
        self.assertEqual(pkg["artifacts"]["app"]["bundle"], "QL Selftest Pkg.app")

    def test_unchanged_catalogue_answers_304_and_fixture_version_changes_the_tag(self):
        doc, tag = self.mock.catalogue()
        self.assertTrue(tag)
        status, resp, body = self.mock.request("GET", "/api/catalogue", headers={"If-None-Match": tag})
        self.assertEqual((status, body), (304, b""))
        self.assertEqual(resp.getheader("ETag"), tag)
        self.assertIn({"path": "/api/catalogue", "status": 304}, self.mock.served())
        self.assertEqual(self.mock.request("GET", "/api/catalogue",
                                           headers={"If-None-Match": '"other"'})[0], 200)

        self.mock.hook("config", {"fixture_version": "1.1.0"})
        status, resp, body = self.mock.request("GET", "/api/catalogue", headers={"If-None-Match": tag})
        self.assertEqual(status, 200)
        newer = json.loads(body)
        self.assertNotEqual(resp.getheader("ETag"), tag)
        self.assertEqual(strict_catalogue_problems(newer), [])
        old = {p["id"]: p for p in doc["products"]}
        new = {p["id"]: p for p in newer["products"]}
        for pid in ("selftest-zip", "selftest-pkg"):
            self.assertEqual((old[pid]["latest"], new[pid]["latest"]), ("1.0.0", "1.1.0"))
            self.assertNotEqual(old[pid]["artifacts"]["au"]["sha256"], new[pid]["artifacts"]["au"]["sha256"])
        self.assertEqual(old["mstrip"], new["mstrip"])
        link = self.mock.link(new["selftest-zip"], "vst3")
        data = self.download(link["url"])[2]
        self.assertEqual(hashlib.sha256(data).hexdigest(), new["selftest-zip"]["artifacts"]["vst3"]["sha256"])

        self.mock.hook("config", {"fixture_version": "1.0.0"})
        self.assertEqual(self.mock.catalogue()[1], tag)

    def test_every_artifact_downloads_with_the_stated_size_and_sha256(self):
        doc, _ = self.mock.catalogue()
        checked = 0
        for product in doc["products"]:
            for fmt, artifact in product["artifacts"].items():
                link = self.mock.link(product, fmt)
                self.assertTrue(link["url"].startswith(self.mock.base + "/files/"), link["url"])
                self.assertEqual(link["sha256"], artifact["sha256"])
                status, resp, data = self.download(link["url"])
                self.assertEqual(status, 200)
                self.assertEqual(resp.getheader("Accept-Ranges"), "bytes")
                self.assertEqual(resp.getheader("Content-Length"), str(artifact["bytes"]))
                path = os.path.join(self.tmp, artifact["file"])
                with open(path, "wb") as f:
                    f.write(data)
                out = subprocess.run(["sha256sum", path], check=True, capture_output=True, text=True)
                self.assertEqual(out.stdout.split()[0], artifact["sha256"], artifact["file"])
                self.assertEqual(os.path.getsize(path), artifact["bytes"])
                checked += 1
        self.assertEqual(checked, 12)

    def test_unknown_product_version_or_format_is_no_version(self):
        for path in ("/api/download/nothing/1.0.0?os=mac&format=au",
                     "/api/download/mstrip/9.9.9?os=mac&format=au",
                     "/api/download/mstrip/1.2.0?os=mac&format=app",
                     "/api/download/mstrip/1.2.0?os=mac",
                     "/api/download/mstrip?os=mac&format=au"):
            status, reply, _ = self.mock.api("GET", path)
            self.assertEqual(status, 404, path)
            self.assertEqual(reply["code"], "no_version")
            self.assertTrue(reply["error"].endswith("."))
            self.assertIs(reply["ok"], False)

    def test_range_requests(self):
        product = self.mock.product("mstrip")
        size = product["artifacts"]["au"]["bytes"]
        link = self.mock.link(product, "au")
        whole = self.download(link["url"])[2]
        for start in (1, 1000000, size - 1):
            status, resp, data = self.download(link["url"], {"Range": "bytes=%d-" % start})
            self.assertEqual(status, 206)
            self.assertEqual(resp.getheader("Content-Range"), "bytes %d-%d/%d" % (start, size - 1, size))
            self.assertEqual(resp.getheader("Content-Length"), str(size - start))
            self.assertEqual(data, whole[start:])
        for start in (size, size + 10):
            status, resp, data = self.download(link["url"], {"Range": "bytes=%d-" % start})
            self.assertEqual(status, 416)
            self.assertEqual(resp.getheader("Content-Range"), "bytes */%d" % size)
        path = urlsplit(link["url"]).path
        entries = [e for e in self.mock.served() if e["path"] == path]
        self.assertEqual(entries[0], {"path": path, "status": 200})
        self.assertEqual(entries[1], {"path": path, "status": 206, "range": "bytes=1-"})
        self.assertEqual(entries[-1], {"path": path, "status": 416, "range": "bytes=%d-" % (size + 10)})

    def test_ignore_range_answers_every_range_with_the_whole_file(self):
        product = self.mock.product("mstrip")
        artifact = product["artifacts"]["au"]
        self.mock.hook("config", {"ignore_range": True})
        try:
            status, resp, data = self.download(self.mock.link(product, "au")["url"], {"Range": "bytes=1000-"})
        finally:
            self.mock.hook("config", {"ignore_range": False})
        self.assertEqual((status, len(data)), (200, artifact["bytes"]))
        self.assertIsNone(resp.getheader("Content-Range"))
        self.assertEqual(hashlib.sha256(data).hexdigest(), artifact["sha256"])
        status, _, data = self.download(self.mock.link(product, "au")["url"], {"Range": "bytes=1000-"})
        self.assertEqual((status, len(data)), (206, artifact["bytes"] - 1000))

    def test_unknown_or_mismatched_links_are_404(self):
        product = self.mock.product("squeeze-mini")
        url = self.mock.link(product, "vst3")["url"]
        token = urlsplit(url).path.split("/")[2]
        for path in ("/files/notatoken/Squeeze-Mini-1.0.3.zip",
                     "/files/%s/M-Strip-1.2.0-au.zip" % token,
                     "/files/%s" % token):
            status, reply, _ = self.mock.api("GET", path)
            self.assertEqual(status, 404, path)
            self.assertIs(reply["ok"], False)

    def test_link_expires_after_url_ttl(self):
        product = self.mock.product("squeeze-mini")
        self.mock.hook("config", {"url_ttl": 0})
        stale = self.mock.link(product, "au")["url"]
        self.mock.hook("config", {"url_ttl": 900})
        fresh = self.mock.link(product, "au")["url"]
        for headers in (None, {"Range": "bytes=10-"}):
            status, reply, _ = self.mock.api("GET", stale, headers=headers)
            self.assertEqual((status, reply["code"]), (410, "link_expired"))
            self.assertTrue(reply["error"])
        self.assertEqual(self.download(fresh)[0], 200)

    def test_drop_after_cuts_the_next_download_once_and_cleanly(self):
        product = self.mock.product("mstrip")
        artifact = product["artifacts"]["au"]
        self.mock.hook("config", {"drop_after": 3000000})
        conn = http.client.HTTPConnection("127.0.0.1", self.mock.port, timeout=30)
        conn.request("GET", self.mock.link(product, "au")["url"][len(self.mock.base):])
        resp = conn.getresponse()
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Content-Length"), str(artifact["bytes"]))
        with self.assertRaises(http.client.IncompleteRead) as cut:
            resp.read()
        conn.close()
        part = cut.exception.partial
        self.assertEqual(len(part), 3000000)
        # The settings stay as they are: the resumed request goes through whole.
        status, resp, rest = self.download(self.mock.link(product, "au")["url"],
                                           {"Range": "bytes=3000000-"})
        self.assertEqual(status, 206)
        self.assertEqual(hashlib.sha256(part + rest).hexdigest(), artifact["sha256"])
        status, _, data = self.download(self.mock.link(product, "au")["url"])
        self.assertEqual((status, len(data)), (200, artifact["bytes"]))

    def test_corrupt_serves_damage_of_the_same_length_under_the_same_hash(self):
        product = self.mock.product("mstrip")
        artifact = product["artifacts"]["au"]
        self.mock.hook("config", {"corrupt": artifact["file"]})
        link = self.mock.link(product, "au")
        self.assertEqual(link["sha256"], artifact["sha256"])
        status, _, data = self.download(link["url"])
        self.assertEqual((status, len(data)), (200, artifact["bytes"]))
        self.assertNotEqual(hashlib.sha256(data).hexdigest(), artifact["sha256"])
        tail = self.download(link["url"], {"Range": "bytes=2000000-"})[2]
        self.assertEqual(tail, data[2000000:])
        other = self.mock.product("squeeze-mini")
        other_data = self.download(self.mock.link(other, "au")["url"])[2]
        self.assertEqual(hashlib.sha256(other_data).hexdigest(), other["artifacts"]["au"]["sha256"])
        self.mock.hook("config", {"corrupt": ""})
        data = self.download(self.mock.link(product, "au")["url"])[2]
        self.assertEqual(hashlib.sha256(data).hexdigest(), artifact["sha256"])

    def test_throttle_slows_downloads_and_a_client_hanging_up_is_no_error(self):
        product = self.mock.product("mstrip")
        self.mock.hook("config", {"throttle": 1000000})
        conn = http.client.HTTPConnection("127.0.0.1", self.mock.port, timeout=30)
        conn.request("GET", self.mock.link(product, "au")["url"][len(self.mock.base):])
        resp = conn.getresponse()
        started = time.monotonic()
        got = 0
        while got < 300000:
            got += len(resp.read(65536))
        elapsed = time.monotonic() - started
        conn.close()
        # A floor only: 300 kB at 1 MB/s cannot arrive in much under 0.3 s.
        self.assertGreater(elapsed, 0.2)
        self.mock.hook("config", {"throttle": 0})
        status, _, data = self.download(self.mock.link(product, "au")["url"])
        self.assertEqual((status, hashlib.sha256(data).hexdigest()),
                         (200, product["artifacts"]["au"]["sha256"]))
        self.assertIsNone(self.mock.proc.poll())

    def test_paths_under_files_never_leave_the_state_folder(self):
        product = self.mock.product("squeeze-mini")
        token = urlsplit(self.mock.link(product, "vst3")["url"]).path.split("/")[2]
        with open(os.path.join(self.mock.state, "secret.txt"), "w") as f:
            f.write("not for the web")
        for path in ("/files/../../etc/passwd",
                     "/files/%2e%2e/%2e%2e/etc/passwd",
                     "/files/%s/..%%2F..%%2Fsecret.txt" % token,
                     "/files/%s/../secret.txt" % token,
                     "/files/%s/%%2Fetc%%2Fpasswd" % token,
                     "/center/..%2Fsecret.txt",
                     "/center/%2Fetc%2Fpasswd"):
            status, _, body = self.mock.request("GET", path)
            self.assertEqual(status, 404, path)
            self.assertNotIn(b"root:", body)
            self.assertNotIn(b"not for the web", body)

    def test_controls_refuse_unknown_or_malformed_settings(self):
        for body in ({"drop_after": -1}, {"throttle": "fast"}, {"corrupt": 3},
                     {"url_ttl": -5}, {"fixture_version": "2.0.0"}, {"colour": "red"},
                     {"throttle": True}, {"ignore_range": 1}):
            status, reply, _ = self.mock.api("POST", "/_mock/config", body)
            self.assertEqual(status, 400, body)
            self.assertTrue(reply["error"])
        self.assertEqual(self.mock.catalogue()[0]["products"][3]["latest"], "1.0.0")


class SignInTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()

    def setUp(self):
        self.mock.hook("reset_limits")

    def test_device_code_reply(self):
        device = self.mock.device()
        self.assertRegex(device["user_code"], r"^[A-Z0-9-]{9}$")
        self.assertEqual(device["verification_uri"], self.mock.base + "/activate")
        self.assertEqual(device["verification_uri_complete"],
                         self.mock.base + "/activate?code=" + device["user_code"])
        self.assertEqual((device["interval"], device["expires_in"]), (1, 600))
        self.assertTrue(device["device_code"])
        self.assertNotEqual(self.mock.device()["user_code"], device["user_code"])

    def test_pending_then_approved_then_used_up(self):
        device = self.mock.device()
        status, reply, _ = self.mock.poll(device)
        self.assertEqual((status, reply["code"]), (400, "authorization_pending"))
        self.assertTrue(reply["error"])
        self.mock.hook("approve", {"user_code": device["user_code"]})
        status, reply, _ = self.mock.poll(device)
        self.assertEqual(status, 200)
        self.assertIs(reply["ok"], True)
        self.assertEqual(reply["expires_in"], 3600)
        self.assertEqual(reply["account"]["name"], "Mock Person")
        self.assertTrue(reply["access_token"] and reply["refresh_token"])
        status, again, _ = self.mock.poll(device)
        self.assertEqual(status, 400)
        self.assertNotEqual(again["code"], "authorization_pending")
        status, me, _ = self.mock.api("GET", "/api/me", token=reply["access_token"])
        self.assertEqual(status, 200)
        self.assertEqual(me["account"]["name"], "Mock Person")
        self.assertIs(me["account"]["verified"], True)
        self.assertEqual(me["account"]["id"], reply["account"]["id"])
        status, prefs, _ = self.mock.api("GET", "/api/me/preferences", token=reply["access_token"])
        self.assertEqual(prefs["marketing"]["state"], "off")

    def test_activation_page_approves_like_the_website(self):
        device = self.mock.device()
        status, _, page = self.mock.request("GET", device["verification_uri_complete"])
        self.assertEqual(status, 200)
        self.assertIn(device["user_code"].encode(), page)
        status, _, _ = self.mock.request("POST", "/activate",
                                         form="code=%s&action=approve" % device["user_code"])
        self.assertEqual(status, 200)
        self.assertEqual(self.mock.poll(device)[0], 200)

    def test_deny_cancels_the_sign_in(self):
        device = self.mock.device()
        self.mock.hook("approve", {"user_code": device["user_code"], "deny": True})
        status, reply, _ = self.mock.poll(device)
        self.assertTrue(400 <= status < 500)
        self.assertEqual(reply["code"], "access_denied")
        self.assertEqual(reply["error"], "Sign-in was cancelled.")

    def test_approving_an_unknown_code_or_account_is_404(self):
        device = self.mock.device()
        for body in ({"user_code": "ZZZZ-ZZZZ"},
                     {"user_code": device["user_code"], "account": "acct-nobody"}):
            status, reply, _ = self.mock.api("POST", "/_mock/approve", body)
            self.assertEqual(status, 404, body)
            self.assertTrue(reply["error"])
        self.assertEqual(self.mock.poll(device)[1]["code"], "authorization_pending")

    def test_eleventh_start_within_a_minute_is_rate_limited(self):
        for _ in range(10):
            self.mock.device()
        status, reply, resp = self.mock.api("POST", "/api/auth/device", {"client": "selftest"})
        self.assertEqual(status, 429)
        self.assertEqual(reply["code"], "rate_limited")
        retry = resp.getheader("Retry-After")
        self.assertRegex(retry, r"^[0-9]+$")
        self.assertTrue(1 <= int(retry) <= 60)
        self.assertEqual(reply["error"],
                         "Too many tries in a short time. Wait %s seconds and try again." % retry)
        self.mock.hook("reset_limits")
        self.mock.device()

    def test_refresh_rotates_and_a_used_refresh_token_is_refused(self):
        first = self.mock.sign_in()
        status, second, _ = self.mock.api("POST", "/api/auth/token",
                                          {"grant": "refresh", "refresh_token": first["refresh_token"]})
        self.assertEqual(status, 200)
        self.assertNotEqual(second["refresh_token"], first["refresh_token"])
        self.assertNotEqual(second["access_token"], first["access_token"])
        self.assertEqual(second["account"], first["account"])
        status, reply, _ = self.mock.api("POST", "/api/auth/token",
                                         {"grant": "refresh", "refresh_token": first["refresh_token"]})
        self.assertEqual((status, reply["code"]), (400, "invalid_grant"))
        self.assertEqual(self.mock.api("GET", "/api/me", token=first["access_token"])[0], 401)
        self.assertEqual(self.mock.api("GET", "/api/me", token=second["access_token"])[0], 200)
        status, reply, _ = self.mock.api("POST", "/api/auth/token",
                                         {"grant": "refresh", "refresh_token": "made-up"})
        self.assertEqual((status, reply["code"]), (400, "invalid_grant"))

    def test_logout_revokes_the_refresh_token_and_its_access_token(self):
        session = self.mock.sign_in()
        status, reply, _ = self.mock.api("POST", "/api/auth/logout",
                                         {"refresh_token": session["refresh_token"]})
        self.assertEqual((status, reply), (200, {"ok": True}))
        status, reply, _ = self.mock.api("POST", "/api/auth/token",
                                         {"grant": "refresh", "refresh_token": session["refresh_token"]})
        self.assertEqual((status, reply["code"]), (400, "invalid_grant"))
        status, reply, _ = self.mock.api("GET", "/api/me", token=session["access_token"])
        self.assertEqual((status, reply["code"]), (401, "session_expired"))
        self.assertEqual(self.mock.api("POST", "/api/auth/logout", {"refresh_token": "gone"})[0], 200)
        self.assertEqual(self.mock.api("POST", "/api/auth/logout", {})[0], 200)

    def test_expire_access_refuses_old_tokens_while_refresh_still_works(self):
        session = self.mock.sign_in()
        self.mock.hook("expire_access")
        status, reply, _ = self.mock.api("GET", "/api/me", token=session["access_token"])
        self.assertEqual((status, reply["code"]), (401, "session_expired"))
        self.assertTrue(reply["error"])
        status, renewed, _ = self.mock.api("POST", "/api/auth/token",
                                           {"grant": "refresh", "refresh_token": session["refresh_token"]})
        self.assertEqual(status, 200)
        self.assertNotEqual(renewed["refresh_token"], session["refresh_token"])
        self.assertEqual(self.mock.api("GET", "/api/me", token=renewed["access_token"])[0], 200)

    def test_me_without_a_good_token_is_401(self):
        for headers in ({}, {"Authorization": "Bearer made-up"}, {"Authorization": "Basic eDp5"}):
            status, reply, _ = self.mock.api("GET", "/api/me", headers=headers)
            self.assertEqual((status, reply["code"]), (401, "session_expired"))
            self.assertTrue(reply["error"])

    def test_unknown_grant_is_refused_with_a_sentence(self):
        status, reply, _ = self.mock.api("POST", "/api/auth/token", {"grant": "password"})
        self.assertEqual(status, 400)
        self.assertTrue(reply["code"] and reply["error"])


class ConsentAndMailTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()
        cls.token = cls.mock.sign_in()["access_token"]

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()

    def prefs(self):
        status, reply, _ = self.mock.api("GET", "/api/me/preferences", token=self.token)
        self.assertEqual(status, 200)
        return reply["marketing"]

    def set_marketing(self, on, version=CONSENT_VERSION):
        return self.mock.api("POST", "/api/me/preferences",
                             {"marketing": on, "consentVersion": version, "source": "center"},
                             token=self.token)

    def new_links(self, before, fragment):
        return [l for l in mail_links(self.mock.base, self.mock.mail_text())
                if l not in before and fragment in l]

    def test_consent_text_is_the_built_in_sentence(self):
        status, reply, _ = self.mock.api("GET", "/api/consent-text")
        self.assertEqual(status, 200)
        self.assertEqual((reply["version"], reply["text"]), (CONSENT_VERSION, CONSENT_TEXT))

    def test_the_marketing_preference_from_off_to_on_and_back(self):
        self.assertEqual(self.prefs()["state"], "off")

        status, reply, _ = self.set_marketing(True, "mkt-2000-01-01")
        self.assertEqual((status, reply["code"]), (409, "consent_outdated"))
        self.assertTrue(reply["error"])
        self.assertEqual(self.prefs()["state"], "off")

        before = set(mail_links(self.mock.base, self.mock.mail_text()))
        status, reply, _ = self.set_marketing(True)
        self.assertEqual((status, reply["marketing"]["state"]), (200, "pending"))
        optin = self.new_links(before, "/optin/")
        self.assertEqual(len(optin), 2)  # once in the text, once in the html
        self.assertEqual(len(set(optin)), 1)
        self.assertTrue(any("/u/" in l for l in mail_links(self.mock.base, self.mock.mail()[-1]["text"])))
        status, _, page = self.mock.request("GET", optin[-1])
        self.assertEqual(status, 200)
        self.assertIn(CONSENT_TEXT, page.decode("utf-8"))
        self.assertEqual(self.prefs()["state"], "pending")
        status, _, _ = self.mock.request("POST", optin[-1], form="")
        self.assertEqual(status, 200)
        after = self.prefs()
        self.assertEqual((after["state"], after["consentVersion"]), ("on", CONSENT_VERSION))
        self.assertTrue(after["since"])

        mails = len(self.mock.mail())
        status, reply, _ = self.set_marketing(True)
        self.assertEqual(reply["marketing"]["state"], "on")
        self.assertEqual(len(self.mock.mail()), mails)

        status, reply, _ = self.set_marketing(False)
        self.assertEqual((status, reply["marketing"]["state"]), (200, "off"))

        # A pending link stops working once the offers are turned off.
        before = set(mail_links(self.mock.base, self.mock.mail_text()))
        self.set_marketing(True)
        stale = self.new_links(before, "/optin/")[-1]
        self.set_marketing(False)
        self.assertNotEqual(self.mock.request("POST", stale, form="")[0], 200)
        self.assertEqual(self.prefs()["state"], "off")

        before = set(mail_links(self.mock.base, self.mock.mail_text()))
        self.set_marketing(True)
        self.mock.request("POST", self.new_links(before, "/optin/")[-1], form="")
        self.assertEqual(self.prefs()["state"], "on")
        unsubscribe = [l for l in mail_links(self.mock.base, self.mock.mail_text()) if "/u/" in l][-1]
        address = self.mock.base + urlsplit(unsubscribe).path
        status, _, _ = self.mock.request("GET", address)
        self.assertEqual(status, 200)
        self.assertEqual(self.prefs()["state"], "on")
        self.assertEqual(self.mock.request("POST", address, form="something=else")[0], 400)
        self.assertEqual(self.prefs()["state"], "on")
        status, _, _ = self.mock.request("POST", address, form="List-Unsubscribe=One-Click")
        self.assertTrue(200 <= status < 300)
        self.assertEqual(self.prefs()["state"], "off")

    def test_every_mail_carries_unsubscribe_headers_and_clean_links(self):
        self.set_marketing(True)
        self.set_marketing(False)
        mails = self.mock.mail()
        self.assertTrue(mails)
        for mail in mails:
            for key in ("to", "subject", "text", "html", "headers"):
                self.assertTrue(mail[key], key)
            headers = mail["headers"]
            self.assertEqual(headers["List-Unsubscribe-Post"], "List-Unsubscribe=One-Click")
            self.assertRegex(headers["List-Unsubscribe"],
                             "^<" + re.escape(self.mock.base) + "/u/[^>]+>$")
            for body in (mail["text"], mail["html"]):
                for link in mail_links(self.mock.base, body):
                    following = body[body.index(link) + len(link):][:1]
                    self.assertNotIn(following, (".", ","), link)
        self.assertEqual(mails[0]["to"], "mock.person@example.com")

    def test_preferences_need_a_sign_in_and_a_well_formed_body(self):
        status, reply, _ = self.mock.api("GET", "/api/me/preferences")
        self.assertEqual((status, reply["code"]), (401, "session_expired"))
        status, reply, _ = self.mock.api("POST", "/api/me/preferences",
                                         {"marketing": "yes", "consentVersion": CONSENT_VERSION},
                                         token=self.token)
        self.assertEqual(status, 400)
        self.assertTrue(reply["error"])

    def test_unknown_mail_links_are_404(self):
        for path in ("/optin/nothing", "/u/nothing", "/verify/nothing"):
            self.assertEqual(self.mock.request("GET", path)[0], 404, path)


class RegistrationTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()

    def register(self, email, name="Form Filler"):
        return self.mock.api("POST", "/api/register",
                             {"email": email, "name": name, "source": "center", "marketing": False})

    def test_a_new_account_signs_in_only_after_confirming_its_email(self):
        address = "selftest-123456@example.org"
        status, reply, _ = self.register(address)
        self.assertEqual(status, 200)
        self.assertEqual(reply["verification"], "sent")
        account = reply["account"]
        self.assertTrue(account["id"])
        self.assertNotEqual(account["email"], address)
        self.assertTrue(account["email"].endswith("@example.org"))
        mail = self.mock.mail()[-1]
        self.assertEqual(mail["to"], address)
        verify = [l for l in mail_links(self.mock.base, self.mock.mail_text()) if "/verify/" in l][-1]

        device = self.mock.device()
        body = {"user_code": device["user_code"], "account": account["id"]}
        status, reply, _ = self.mock.api("POST", "/_mock/approve", body)
        self.assertNotEqual(status, 200)
        self.assertEqual(reply["code"], "email_unverified")
        self.assertEqual(self.mock.poll(device)[1]["code"], "authorization_pending")

        self.assertEqual(self.mock.request("GET", verify)[0], 200)
        self.assertEqual(self.mock.api("POST", "/_mock/approve", body)[0], 200)
        status, session, _ = self.mock.poll(device)
        self.assertEqual(status, 200)
        self.assertEqual(session["account"]["id"], account["id"])
        self.assertEqual(session["account"]["email"], address)
        status, me, _ = self.mock.api("GET", "/api/me", token=session["access_token"])
        self.assertEqual((me["account"]["verified"], me["account"]["name"]), (True, "Form Filler"))
        status, prefs, _ = self.mock.api("GET", "/api/me/preferences", token=session["access_token"])
        self.assertEqual(prefs["marketing"]["state"], "off")

    def test_bad_and_duplicate_addresses_are_refused(self):
        for address in ("", "no-at-sign", "a@b", "two words@example.org", None, 42):
            status, reply, _ = self.register(address)
            self.assertEqual(status, 400, address)
            self.assertTrue(reply["error"])
        self.assertEqual(self.register("twice@example.org")[0], 200)
        status, reply, _ = self.register("Twice@Example.org")
        self.assertEqual((status, reply["code"]), (409, "email_taken"))


class FeedAndDiagnosticsTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()

    def test_appcast_offers_1_1_0_with_a_downloadable_enclosure(self):
        status, resp, body = self.mock.request("GET", "/center/appcast.xml")
        self.assertEqual(status, 200)
        text = body.decode("utf-8")
        # Read the feed the way the Center reads it.
        item = re.search(r"<item>[\s\S]*?</item>", text).group(0)
        version = re.search(r"<sparkle:shortVersionString>([^<]*)</sparkle:shortVersionString>", item)
        self.assertEqual(version.group(1), "1.1.0")
        url = re.search(r'url="([^"]*)"', item).group(1).replace("&amp;", "&")
        self.assertTrue(url.startswith(self.mock.base + "/"), url)
        length = re.search(r'length="([^"]*)"', item).group(1)
        self.assertRegex(length, r"^[0-9]+$")
        description = re.search(r"<description>[\s\S]*?</description>", item).group(0)
        notes = [re.sub(r"<[^>]+>", "", li) for li in re.findall(r"<li>[\s\S]*?</li>", description)]
        self.assertTrue(notes and all(notes))
        status, resp, data = self.mock.request("GET", url)
        self.assertEqual((status, len(data)), (200, int(length)))
        status, _, rest = self.mock.request("GET", url, headers={"Range": "bytes=100-"})
        self.assertEqual((status, rest), (206, data[100:]))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "center.zip")
            with open(path, "wb") as f:
                f.write(data)
            self.assertEqual(subprocess.run(["unzip", "-tq", path], capture_output=True).returncode, 0)

    def test_diagnostics_are_accepted_with_a_report_id(self):
        report = {"center": "1.0.0", "machine": "abc", "log": ["line"] * 200}
        status, reply, _ = self.mock.api("POST", "/api/support/diagnostics", report)
        self.assertEqual(status, 200)
        self.assertIsInstance(reply["id"], str)
        self.assertTrue(reply["id"])
        second = self.mock.api("POST", "/api/support/diagnostics", report)[1]["id"]
        self.assertNotEqual(second, reply["id"])

    def test_diagnostics_refuses_what_is_not_a_report(self):
        for body in (b"not json", b"[1, 2]", b"\xff\xfe"):
            status, _, data = self.mock.request("POST", "/api/support/diagnostics", body=body,
                                                 headers={"Content-Type": "application/json"})
            self.assertEqual(status, 400, body)
            self.assertTrue(json.loads(data)["error"])
        big = json.dumps({"log": ["x" * 1000] * 5000}).encode()
        status, _, _ = self.mock.request("POST", "/api/support/diagnostics", body=big,
                                         headers={"Content-Type": "application/json"})
        self.assertEqual(status, 413)


class FixtureFileTests(unittest.TestCase):
    """The fixture files, checked with tools that share no code with the mock."""

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()
        cls.tmp = tempfile.mkdtemp(prefix="qlmock-fx-")
        cls.files = {}
        cls.doc, cls.tag = cls.mock.catalogue()
        for version in ("1.0.0", "1.1.0"):
            cls.mock.hook("config", {"fixture_version": version})
            for product in cls.mock.catalogue()[0]["products"]:
                for fmt, artifact in product["artifacts"].items():
                    if artifact["file"] in cls.files:
                        continue
                    url = cls.mock.link(product, fmt)["url"]
                    path = os.path.join(cls.tmp, artifact["file"])
                    with open(path, "wb") as f:
                        f.write(cls.mock.request("GET", url)[2])
                    cls.files[artifact["file"]] = (path, artifact)
        cls.mock.hook("config", {"fixture_version": "1.0.0"})

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_tool(self, *args):
        out = subprocess.run(list(args), capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, "%s: %s" % (args, out.stderr))
        return out.stdout

    def unpack(self, name):
        """Extracts one fixture with unzip or bsdtar (package payloads too)."""
        path, artifact = self.files[name]
        dest = os.path.join(self.tmp, "x-" + name)
        if os.path.isdir(dest):
            return dest
        os.makedirs(dest)
        if artifact["type"] == "zip":
            self.run_tool("unzip", "-q", path, "-d", dest)
        else:
            self.run_tool("bsdtar", "-xf", path, "-C", dest)
            for component in ("app.pkg", "plugins.pkg"):
                payload = os.path.join(dest, component, "Payload")
                root = os.path.join(dest, component, "root")
                os.makedirs(root)
                self.run_tool("bsdtar", "-xf", payload, "-C", root)
        return dest

    def bundles(self, folder):
        found = []
        for here, dirs, _ in os.walk(folder):
            for d in dirs:
                if d.endswith((".vst3", ".component", ".app")):
                    found.append(os.path.join(here, d))
        return found

    def test_every_zip_passes_unzip_t(self):
        zips = [p for p, a in self.files.values() if a["type"] == "zip"]
        self.assertGreaterEqual(len(zips), 10)
        for path in zips:
            self.assertIn("No errors detected", self.run_tool("unzip", "-t", path))

    def test_packages_are_xar_with_gzip_cpio_payloads_and_a_bom(self):
        packages = [(p, a) for p, a in self.files.values() if a["type"] == "pkg"]
        self.assertEqual(len(packages), 2)
        for path, artifact in packages:
            listing = self.run_tool("bsdtar", "-tf", path).split()
            self.assertEqual(sorted(listing), sorted([
                "Distribution", "app.pkg", "app.pkg/PackageInfo", "app.pkg/Bom", "app.pkg/Payload",
                "plugins.pkg", "plugins.pkg/PackageInfo", "plugins.pkg/Bom", "plugins.pkg/Payload"]))
            with open(path, "rb") as f:
                self.assertEqual(f.read(4), b"xar!")
            dest = self.unpack(artifact["file"])
            version = re.search(r"(\d+\.\d+\.\d+)", artifact["file"]).group(1)
            for component, must_hold in (
                    ("app.pkg", ["Applications/QL Selftest Pkg.app/Contents/Info.plist"]),
                    ("plugins.pkg", ["Library/Audio/Plug-Ins/VST3/QL Selftest Pkg.vst3/Contents/Info.plist",
                                     "Library/Audio/Plug-Ins/Components/QL Selftest Pkg.component/Contents/Info.plist"])):
                with open(os.path.join(dest, component, "Payload"), "rb") as f:
                    self.assertEqual(f.read(2), b"\x1f\x8b")
                entries = self.run_tool("bsdtar", "-tvf", os.path.join(dest, component, "Payload"))
                self.assertNotIn("./", entries)
                names = [line.rstrip("/") for line in
                         self.run_tool("bsdtar", "-tf", os.path.join(dest, component, "Payload")).splitlines()]
                for name in must_hold:
                    self.assertIn(name, names)
                with open(os.path.join(dest, component, "Bom"), encoding="utf-8") as f:
                    bom = f.read()
                self.assertTrue(bom.endswith("\n"))
                lines = bom.splitlines()
                self.assertEqual(lines, sorted(lines))
                self.assertEqual(sorted(lines), sorted(names))
                self.assertNotIn(".", lines)
                with open(os.path.join(dest, component, "PackageInfo"), encoding="utf-8") as f:
                    info = f.read()
                identifier = "com.quellon.selftest-pkg." + component[:-4]
                self.assertIn('<pkg-info identifier="%s" version="%s" install-location="/">'
                              % (identifier, version), info)
            for bundle in self.bundles(dest):
                with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
                    self.assertEqual(plistlib.load(f)["CFBundleIdentifier"], "com.quellon.selftest-pkg")

    def test_every_bundle_is_sealed_and_the_seal_matches_sha256sum(self):
        checked = 0
        for name in self.files:
            for bundle in self.bundles(self.unpack(name)):
                with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
                    info = plistlib.load(f)
                for key in ("CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion",
                            "CFBundleExecutable"):
                    self.assertIsInstance(info[key], str, key)
                executable = os.path.join(bundle, "Contents", "MacOS", info["CFBundleExecutable"])
                self.assertTrue(os.path.isfile(executable))
                with open(os.path.join(bundle, "Contents", "_CodeSignature", "CodeResources"), "rb") as f:
                    raw = f.read()
                self.assertTrue(raw.startswith(b"<?xml"))
                seal = plistlib.loads(raw)
                self.assertEqual(seal["identifier"], info["CFBundleIdentifier"])
                self.assertNotIn("teamIdentifier", seal)
                on_disk = {}
                for here, _, files in os.walk(bundle):
                    for f in files:
                        full = os.path.join(here, f)
                        rel = os.path.relpath(full, bundle)
                        if not rel.startswith("Contents/_CodeSignature/"):
                            on_disk[rel] = full
                self.assertEqual(list(seal["files"]), sorted(seal["files"]))
                self.assertEqual(set(seal["files"]), set(on_disk))
                sums = self.run_tool("sha256sum", *on_disk.values())
                by_path = {}
                for line in sums.splitlines():
                    digest, path = line.split("  ", 1)
                    by_path[path] = digest
                for rel, full in on_disk.items():
                    entry = seal["files"][rel]
                    self.assertEqual(entry["sha256"], by_path[full], rel)
                    self.assertEqual(entry["mode"], os.stat(full).st_mode & 0o7777, rel)
                self.assertEqual(os.stat(executable).st_mode & 0o777, 0o755)
                checked += 1
        self.assertEqual(checked, 18)

    def test_the_m_strip_audio_unit_is_large_incompressible_and_declares_its_codes(self):
        path, artifact = self.files[self.doc["products"][0]["artifacts"]["au"]["file"]]
        with open(path, "rb") as f:
            data = f.read()
        self.assertGreater(len(data), 3000000)
        self.assertGreater(len(zlib.compress(data, 1)), len(data) * 0.99)
        bundle = os.path.join(self.unpack(artifact["file"]), "M-Strip.component")
        with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        self.assertEqual(info["CFBundleIdentifier"], "com.quellon.m-strip")
        unit = info["AudioComponents"][0]
        self.assertEqual((unit["type"], unit["subtype"], unit["manufacturer"]), ("aufx", "Mstr", "Qlxn"))
        self.assertIsInstance(unit["version"], int)
        self.assertIsInstance(unit["name"], str)

    def test_bundles_carry_the_product_identifier_and_version(self):
        for product in self.doc["products"]:
            for fmt, artifact in product["artifacts"].items():
                dest = self.unpack(artifact["file"])
                matches = [b for b in self.bundles(dest) if os.path.basename(b) == artifact["bundle"]]
                self.assertEqual(len(matches), 1, artifact["bundle"])
                with open(os.path.join(matches[0], "Contents", "Info.plist"), "rb") as f:
                    info = plistlib.load(f)
                self.assertEqual(info["CFBundleIdentifier"], product["bundleId"])
                self.assertEqual(info["CFBundleShortVersionString"], product["latest"])

    def test_the_same_input_builds_the_same_bytes(self):
        other = Mock()
        try:
            status, resp, body = other.request("GET", "/api/catalogue")
            self.assertEqual(resp.getheader("ETag"), self.tag)
            self.assertEqual(json.loads(body), self.doc)
            product = [p for p in self.doc["products"] if p["id"] == "selftest-pkg"][0]
            data = other.request("GET", other.link(product, "au")["url"])[2]
            self.assertEqual(hashlib.sha256(data).hexdigest(), product["artifacts"]["au"]["sha256"])
        finally:
            other.stop()


class SafetyTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mock = Mock()

    @classmethod
    def tearDownClass(cls):
        cls.mock.stop()

    def test_oversized_or_unframed_requests_are_refused(self):
        cases = [
            ("GET", "/health", None, {"X-Filler": "a" * 20000}, 431),
            ("POST", "/api/auth/device", b"{" + b" " * 70000 + b"}", {}, 413),
            ("POST", "/api/auth/device", b"{}", {"Content-Length": "two"}, 400),
            ("GET", "/" + "a" * 9000, None, {}, 414),
            ("POST", "/api/auth/device", b"{}", {"Transfer-Encoding": "chunked"}, 411),
        ]
        for method, path, body, headers, expected in cases:
            conn = http.client.HTTPConnection("127.0.0.1", self.mock.port, timeout=30)
            try:
                conn.putrequest(method, path, skip_accept_encoding=True)
                for name, value in headers.items():
                    conn.putheader(name, value)
                if body is not None and "Content-Length" not in headers:
                    conn.putheader("Content-Length", str(len(body)))
                conn.endheaders()
                if body is not None and "Transfer-Encoding" not in headers:
                    try:
                        conn.send(body)
                    except OSError:
                        pass
                resp = conn.getresponse()
                self.assertEqual(resp.status, expected, (path[:20], headers.keys()))
                reply = json.loads(resp.read())
                self.assertIs(reply["ok"], False)
                self.assertTrue(reply["error"])
            finally:
                conn.close()
            self.assertEqual(self.mock.api("GET", "/health")[0], 200)

    def test_unknown_paths_and_methods_get_a_coded_sentence(self):
        for method, path, status in (("GET", "/nothing", 404), ("DELETE", "/api/me", 501),
                                     ("POST", "/api/catalogue", 405), ("GET", "/api/auth/token", 405)):
            got, reply, resp = self.mock.api(method, path)
            self.assertEqual(got, status, path)
            self.assertIs(reply["ok"], False)
            self.assertTrue(reply["code"] and reply["error"])
            self.assertIsNotNone(resp.getheader("Content-Length"))

    def test_the_log_never_shows_a_secret(self):
        mock = Mock()
        try:
            secrets_seen = []
            session = mock.sign_in()
            secrets_seen += [session["access_token"], session["refresh_token"]]
            mock.api("GET", "/api/me", token=session["access_token"])
            status, renewed, _ = mock.api("POST", "/api/auth/token",
                                          {"grant": "refresh", "refresh_token": session["refresh_token"]})
            secrets_seen += [renewed["access_token"], renewed["refresh_token"]]
            device = mock.device()
            secrets_seen += [device["device_code"]]
            mock.poll(device)
            mock.request("GET", device["verification_uri_complete"])
            mock.api("POST", "/api/me/preferences",
                     {"marketing": True, "consentVersion": CONSENT_VERSION, "source": "center"},
                     token=renewed["access_token"])
            mock.api("POST", "/api/register", {"email": "quiet@example.org", "name": "Q"})
            for link in mail_links(mock.base, mock.mail_text()):
                mock.request("GET", link)
                secrets_seen.append(urlsplit(link).path.rsplit("/", 1)[1])
            product = mock.product("squeeze-mini")
            url = mock.link(product, "vst3")["url"]
            mock.request("GET", url)
            secrets_seen.append(urlsplit(url).path.split("/")[2])
            mock.api("POST", "/api/auth/logout", {"refresh_token": renewed["refresh_token"]},
                     token=renewed["access_token"])
            mock.proc.terminate()
            mock.proc.wait(10)
            text = mock.log_text()
            self.assertIn("/api/me", text)
            self.assertIn("/files/", text)
            for secret in secrets_seen:
                self.assertGreater(len(secret), 15)
                self.assertNotIn(secret, text)
            self.assertNotIn(device["user_code"], text)
            self.assertNotIn("Bearer", text)
            self.assertNotIn("Authorization", text)
        finally:
            mock.stop()


if __name__ == "__main__":
    unittest.main()
