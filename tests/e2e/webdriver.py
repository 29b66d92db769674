"""A small W3C WebDriver client for WebKitGTK's WebKitWebDriver, standard library only.

The driver starts the program itself: a new session names the program's binary in
the capability "webkitgtk:browserOptions"; the driver runs it with exactly the
arguments given there and the environment variable WEBKIT_INSPECTOR_SERVER set to
the loopback address on which it then asks the program for an automation session.
"""

import json
import os
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request

# The W3C "element" key in element references.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"

# Keys as WebDriver encodes them for "Element Send Keys" / actions.
ENTER = "\ue007"


class WebDriverError(Exception):
    """An error answer of the driver: `error` is the W3C error code."""

    def __init__(self, status, error, message):
        super().__init__(f"{error} (HTTP {status}): {message}")
        self.status = status
        self.error = error
        self.message = message


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_driver():
    return shutil.which("WebKitWebDriver")


class Driver:
    """A running WebKitWebDriver process on a loopback port."""

    def __init__(self, executable=None, env=None, log_path=None, start_timeout=20.0):
        self.executable = executable or find_driver()
        if not self.executable:
            raise FileNotFoundError("WebKitWebDriver not found")
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self._log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.process = subprocess.Popen(
            [self.executable, f"--port={self.port}"],
            env=env, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + start_timeout
        while True:
            try:
                status = request("GET", f"{self.url}/status", timeout=2)
                if status.get("ready", True):
                    break
            except (OSError, WebDriverError):
                pass
            if self.process.poll() is not None:
                raise RuntimeError(f"WebKitWebDriver ended with {self.process.returncode}")
            if time.monotonic() > deadline:
                self.close()
                raise TimeoutError("WebKitWebDriver did not become ready")
            time.sleep(0.05)

    def new_session(self, binary, args=(), timeout=60.0):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        value = request("POST", f"{self.url}/session", caps, timeout=timeout)
        return Session(self, value["sessionId"], value.get("capabilities", {}))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self._log is not subprocess.DEVNULL:
            self._log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def request(method, url, body=None, timeout=30.0):
    data = None if body is None else json.dumps(body).encode()
    if method == "POST" and data is None:
        data = b"{}"
    req = urllib.request.Request(url, data=data, method=method,
                                 headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as resp:
            payload = json.loads(resp.read() or b"{}")
    except urllib.error.HTTPError as err:
        raw = err.read()
        try:
            value = json.loads(raw).get("value", {})
        except ValueError:
            value = {"error": "unknown error", "message": raw.decode(errors="replace")}
        raise WebDriverError(err.code, value.get("error", "unknown error"),
                             value.get("message", "")) from None
    return payload.get("value")


class Session:
    """One WebDriver session: the program's window and its web view."""

    def __init__(self, driver, session_id, capabilities):
        self.driver = driver
        self.id = session_id
        self.capabilities = capabilities
        self.base = f"{driver.url}/session/{session_id}"

    def _call(self, method, path, body=None, timeout=30.0):
        return request(method, self.base + path, body, timeout)

    # Documents and scripts.
    @property
    def title(self):
        return self._call("GET", "/title")

    @property
    def url(self):
        return self._call("GET", "/url")

    def navigate(self, url):
        return self._call("POST", "/url", {"url": url})

    def execute(self, script, *args):
        """Runs `script` as a function body; its return value comes back as JSON."""
        return self._call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=30.0):
        """Runs `script` with a callback as its last argument (arguments[arguments.length-1])."""
        return self._call("POST", "/execute/async", {"script": script, "args": list(args)},
                          timeout=timeout + 5)

    def set_script_timeout(self, seconds):
        self._call("POST", "/timeouts", {"script": int(seconds * 1000)})

    def await_promise(self, expression, timeout=30.0):
        """Evaluates a JavaScript expression giving a promise and answers
        {"ok": value} or {"err": reason} without throwing on rejection."""
        script = (
            "const done = arguments[arguments.length - 1];"
            "Promise.resolve().then(() => (" + expression + "))"
            ".then(v => done({ok: v === undefined ? null : v}),"
            " e => done({err: (e && e.message !== undefined) ? ('Error: ' + e.message) : e}));")
        return self.execute_async(script, timeout=timeout)

    def wait_for(self, script, *args, timeout=20.0, interval=0.05):
        """Polls `script` until it returns a truthy value; answers that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.execute(script, *args)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"condition never held: {script}")
            time.sleep(interval)

    # Elements.
    def find(self, css):
        value = self._call("POST", "/element", {"using": "css selector", "value": css})
        return Element(self, value[ELEMENT_KEY])

    def find_all(self, css):
        values = self._call("POST", "/elements", {"using": "css selector", "value": css})
        return [Element(self, v[ELEMENT_KEY]) for v in values]

    # Windows.
    def window_rect(self):
        return self._call("GET", "/window/rect")

    def window_handles(self):
        return self._call("GET", "/window/handles")

    def close(self):
        try:
            self._call("DELETE", "", timeout=30)
        except (OSError, WebDriverError):
            pass


class Element:
    def __init__(self, session, element_id):
        self.session = session
        self.id = element_id

    def _call(self, method, path, body=None):
        return self.session._call(method, f"/element/{self.id}{path}", body)

    def as_arg(self):
        return {ELEMENT_KEY: self.id}

    def click(self):
        return self._call("POST", "/click")

    def send_keys(self, text):
        return self._call("POST", "/value", {"text": text})

    def clear(self):
        return self._call("POST", "/clear")

    @property
    def text(self):
        return self._call("GET", "/text")

    def attribute(self, name):
        return self._call("GET", f"/attribute/{name}")

    def prop(self, name):
        return self._call("GET", f"/property/{name}")

    def displayed(self):
        return self._call("GET", "/displayed")


def environment_for(home, base=None):
    """An environment for the program whose user data all lives under `home`."""
    env = dict(base if base is not None else os.environ)
    env["HOME"] = home
    for name, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                      ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state")):
        path = os.path.join(home, sub)
        os.makedirs(path, exist_ok=True)
        env[name] = path
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    return env
