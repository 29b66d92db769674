"""A release of Keyloom made at test time and an update service on 127.0.0.1 that
offers it, for the end-to-end update tests.

- `Release`: a minisign key pair (real `minisign`), a ZIP holding a stand-in
  `installer.exe` (a shell script that writes its arguments to a file) and the
  release manifest with the signature of that ZIP.
- `UpdateService`: the loopback HTTPS server of the updater's tests (its test CA
  and certificates), answering from byte bodies kept in memory. A body can be
  held part-way until the test lets it go, so the page's progress can be seen
  while the download is still running.
- `write_exit_recorder`: a stand-in "browser binary" for the WebDriver session
  that runs the program as its child and records the child's exit status.
"""

import base64
import io
import json
import os
import ssl
import subprocess
import sys
import threading
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "updater"))

import https_server  # noqa: E402

MANIFEST_PATH = "/manager/opencode/latest.json"
DOWNLOAD_PATH = "/keyloom.zip"

# The stand-in installer: its arguments, one per line, then its own path, into
# the file that KEYLOOM_E2E_INSTALLER_LOG names. The rename makes the file
# appear complete or not at all.
INSTALLER_SCRIPT = """#!/bin/sh
log="${KEYLOOM_E2E_INSTALLER_LOG:?}"
{ printf '%s\\n' "$@"; printf 'path=%s\\n' "$0"; } > "$log.part" && mv "$log.part" "$log"
"""

# Runs the program as a child, so that its exit status can be read afterwards
# (the driver does not report it). A TERM from the driver ending the session is
# passed on to the program.
EXIT_RECORDER = """#!/bin/sh
"${KEYLOOM_E2E_PROGRAM:?}" "$@" &
child=$!
echo "$child" > "$KEYLOOM_E2E_STATE/program.pid"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" > "$KEYLOOM_E2E_STATE/status.part" && mv "$KEYLOOM_E2E_STATE/status.part" "$KEYLOOM_E2E_STATE/status"
exit "$status"
"""


def write_exit_recorder(directory):
    path = os.path.join(directory, "keyloom-e2e-recorded")
    with open(path, "w") as f:
        f.write(EXIT_RECORDER)
    os.chmod(path, 0o755)
    return path


def run(*cmd, cwd):
    done = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {done.stderr.strip()}")


def installer_zip():
    """A ZIP whose top level holds the installer (mode 0755 in its Unix
    attributes) and a text file beside it."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("installer.exe", date_time=(2026, 12, 1, 8, 0, 0))
        info.create_system = 3  # Unix, so that the mode bits below count
        info.external_attr = (0o100755 << 16)
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, INSTALLER_SCRIPT)
        # Enough bytes that the download arrives in more than one piece.
        z.writestr("README.txt", "Keyloom 0.1.6\n" + "".join(
            f"{i:06d} {os.urandom(24).hex()}\n" for i in range(2000)))
    return out.getvalue()


class Release:
    """Version 0.1.6, signed with a key pair of its own."""

    version = "0.1.6"
    notes = "  修复了备份清理的问题。\n改进更新提示。\n"

    def __init__(self, directory):
        self.dir = directory
        pub = os.path.join(directory, "update.pub")
        sec = os.path.join(directory, "update.key")
        run("minisign", "-G", "-W", "-p", pub, "-s", sec, cwd=directory)
        with open(pub, "rb") as f:
            # What `base64 -w0 update.pub` prints: the form of the program's key setting.
            self.pubkey = base64.b64encode(f.read()).decode()

        self.archive = installer_zip()
        archive_path = os.path.join(directory, "keyloom.zip")
        with open(archive_path, "wb") as f:
            f.write(self.archive)
        run("minisign", "-S", "-s", sec, "-m", archive_path, "-t", f"version:{self.version}",
            cwd=directory)
        with open(archive_path + ".minisig", "rb") as f:
            self.signature = base64.b64encode(f.read()).decode()

    def tampered_archive(self):
        """The signed archive with one byte changed inside the installer's data."""
        data = bytearray(self.archive)
        data[len(data) // 3] ^= 0x01
        return bytes(data)

    def manifest(self, download_url):
        return {
            "version": self.version,
            "notes": self.notes,
            "pub_date": "2026-12-01T08:00:00+08:00",
            "platforms": {"windows-x86_64": {"url": download_url, "signature": self.signature}},
        }


class Gate:
    """Holds a body after its first `at` bytes until `release()`."""

    def __init__(self, at):
        self.at = at
        self._open = threading.Event()
        self.reached = threading.Event()

    def wait(self, timeout):
        self.reached.set()
        return self._open.wait(timeout)

    def release(self):
        self._open.set()


class _Handler(https_server.Handler):
    def do_GET(self):
        service = self.server.service
        path = self.path.split("?")[0]
        with service.lock:
            service.requests.append({"path": self.path, "headers": dict(self.headers.items())})
            route = service.routes.get(path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body, content_type, gate = route
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if gate is not None:
            self.wfile.write(body[:gate.at])
            self.wfile.flush()
            if not gate.wait(timeout=240):
                return  # the test gave up; drop the connection
            body = body[gate.at:]
        self.wfile.write(body)
        self.wfile.flush()


class UpdateService:
    """HTTPS on 127.0.0.1 with a certificate from a CA made now (`ca_file`)."""

    def __init__(self, directory):
        self.dir = directory
        https_server.make_ca(directory, "ca")
        https_server.make_cert(directory, "server", "ca", "IP:127.0.0.1,DNS:localhost")
        self.ca_file = os.path.join(directory, "ca.pem")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(directory, "server.pem"),
                                os.path.join(directory, "server.key"))
        self.lock = threading.Lock()
        self.routes = {}
        self.requests = []
        self._server = https_server.Server("update", context, {})
        self._server.RequestHandlerClass = _Handler
        self._server.service = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def offer(self, release, archive=None, gate=None):
        """Serves the release's manifest and `archive` (the signed one by default)."""
        manifest = json.dumps(release.manifest(self.url(DOWNLOAD_PATH)), ensure_ascii=False)
        with self.lock:
            self.routes = {
                MANIFEST_PATH: (manifest.encode(), "application/json", None),
                DOWNLOAD_PATH: (release.archive if archive is None else archive,
                                "application/zip", gate),
            }
            self.requests = []

    def requests_for(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"] == path]

    def close(self):
        self._server.shutdown()
        self._server.server_close()
