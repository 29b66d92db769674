"""A release of Keyloom made at test time and an update service on 127.0.0.1 that
offers it, for the end-to-end update tests.

- `Release`: a minisign key pair (real `minisign`), the Debian package of a newer
  version that the project's own packaging made for the test build, its
  signature, and the release manifest.
- `UpdateService`: the loopback HTTPS server of the updater's tests (its test CA
  and certificates), answering from byte bodies kept in memory. A body can be
  held part-way until the test lets it go, so the page's progress can be seen
  while the download is still running.
- `write_stand_ins`: a stand-in for the privilege prompt, which records its
  arguments and what `dpkg-deb` reads from the package it is given, and a
  stand-in for the newly installed program, which records its arguments.
- `write_exit_recorder`: a stand-in "browser binary" for the WebDriver session
  that runs the program as its child and records the child's exit status.
"""

import base64
import json
import os
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "http"))

import https_server  # noqa: E402

MANIFEST_PATH = "/manager/opencode/latest.json"
DOWNLOAD_PATH = "/keyloom_0.1.6_amd64.deb"
# Offered under the Windows keys; a Linux build must never ask for it.
WINDOWS_PATH = "/Keyloom_0.1.6_x64-setup.exe"

# The privilege prompt's stand-in: its arguments, one per line, then the
# package's digest and its control fields as dpkg-deb reads them, into the
# file that KEYLOOM_E2E_PROMPT_LOG names; then it answers with the status in
# KEYLOOM_E2E_PROMPT_STATUS (0: the user agreed and apt-get succeeded). The
# rename makes the file appear complete or not at all.
PROMPT_SCRIPT = """#!/bin/sh
log="${KEYLOOM_E2E_PROMPT_LOG:?}"
for package; do :; done
{
  printf '%s\\n' "$@"
  printf 'sha256=%s\\n' "$(sha256sum < "$package" | cut -d' ' -f1)"
  dpkg-deb --info "$package" | sed 's/^ *//'
} > "$log.part" 2>&1 && mv "$log.part" "$log"
status="${KEYLOOM_E2E_PROMPT_STATUS:-0}"
[ "$status" = 126 ] && echo "Error executing command as another user: Request dismissed" >&2
exit "$status"
"""

# The newly installed program's stand-in: its arguments into KEYLOOM_E2E_RESTART_LOG.
# It also notes whether the old program still held the session's one-window
# name: the new version would then hand over to it and end, leaving no window.
RESTART_SCRIPT = """#!/bin/sh
log="${KEYLOOM_E2E_RESTART_LOG:?}"
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \\
  org.freedesktop.DBus.NameHasOwner string:com.lumox.keyloom > "$log.bus" 2>&1
printf '%s\\n' "$@" > "$log.part" && mv "$log.part" "$log"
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


def _write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def write_exit_recorder(directory):
    return _write_script(os.path.join(directory, "keyloom-e2e-recorded"), EXIT_RECORDER)


def write_stand_ins(directory):
    """(privilege prompt, restarted program) stand-ins in `directory`."""
    return (_write_script(os.path.join(directory, "pkexec-stand-in"), PROMPT_SCRIPT),
            _write_script(os.path.join(directory, "keyloom-restarted"), RESTART_SCRIPT))


def run(*cmd, cwd):
    done = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {done.stderr.strip()}")


class Release:
    """Version 0.1.6: the given Debian package, signed with a key pair of its own."""

    version = "0.1.6"
    notes = "  修复了备份清理的问题。\n改进更新提示。\n"

    def __init__(self, directory, package):
        self.dir = directory
        pub = os.path.join(directory, "update.pub")
        sec = os.path.join(directory, "update.key")
        run("minisign", "-G", "-W", "-p", pub, "-s", sec, cwd=directory)
        with open(pub, "rb") as f:
            # What `base64 -w0 update.pub` prints: the form of the program's key setting.
            self.pubkey = base64.b64encode(f.read()).decode()

        with open(package, "rb") as f:
            self.package = f.read()
        signed = os.path.join(directory, os.path.basename(package))
        with open(signed, "wb") as f:
            f.write(self.package)
        run("minisign", "-S", "-s", sec, "-m", signed, "-t", f"version:{self.version}",
            cwd=directory)
        with open(signed + ".minisig", "rb") as f:
            self.signature = base64.b64encode(f.read()).decode()

    def tampered_package(self):
        """The signed package with one byte changed inside its data."""
        data = bytearray(self.package)
        data[len(data) // 3] ^= 0x01
        return bytes(data)

    def manifest(self, url):
        return {
            "version": self.version,
            "notes": self.notes,
            "pub_date": "2026-12-01T08:00:00+08:00",
            "platforms": {
                "windows-x86_64-nsis": {"url": url(WINDOWS_PATH), "signature": self.signature},
                "windows-x86_64": {"url": url(WINDOWS_PATH), "signature": self.signature},
                "linux-x86_64-deb": {"url": url(DOWNLOAD_PATH), "signature": self.signature},
            },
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

    def offer(self, release, package=None, gate=None):
        """Serves the release's manifest and `package` (the signed one by default)."""
        manifest = json.dumps(release.manifest(self.url), ensure_ascii=False)
        with self.lock:
            self.routes = {
                MANIFEST_PATH: (manifest.encode(), "application/json", None),
                DOWNLOAD_PATH: (release.package if package is None else package,
                                "application/vnd.debian.binary-package", gate),
            }
            self.requests = []

    def requests_for(self, path):
        with self.lock:
            return [r for r in self.requests if r["path"] == path]

    def close(self):
        self._server.shutdown()
        self._server.server_close()
