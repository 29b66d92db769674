"""The loopback HTTPS server (https_server.py, a CA made now) as the relay,
for the tests of `keyloom-cli check` and of the window's key check."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HTTPS_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "https_server.py")


class Relay:
    def __init__(self, case):
        self.dir = tempfile.mkdtemp(prefix="keyloom-relay-")
        case.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.proc = subprocess.Popen([sys.executable, HTTPS_SERVER, self.dir], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
        case.addCleanup(self.proc.stdout.close)
        case.addCleanup(self.proc.wait)
        case.addCleanup(self.proc.stdin.close)
        ready = json.loads(self.proc.stdout.readline())
        self.port = ready["good"]
        self.ca = ready["ca"]
        self.origin = f"https://localhost:{self.port}"

    def routes(self, routes):
        tmp = os.path.join(self.dir, "routes.json.tmp")
        with open(tmp, "w") as f:
            json.dump(routes, f)
        os.replace(tmp, os.path.join(self.dir, "routes.json"))

    def requests(self):
        try:
            with open(os.path.join(self.dir, "requests.log")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
