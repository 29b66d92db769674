#!/usr/bin/env python3
"""The release's Authenticode signing (scripts/sign-windows.sh) with a certificate made here.

Usage: test_authenticode.py SIGN_SCRIPT WINE_RUN FILE...

Signs copies of the Windows build's programs and installer, once with a PEM
certificate and key and once with a password-protected PKCS#12 file, and
checks each with `osslsigncode verify` against the throw-away CA; a signed
file changed afterwards must fail the check, and a signed program must still
run. Skipped (77) without osslsigncode or openssl.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SIGN, WINE_RUN, FILES = sys.argv[1], sys.argv[2], sys.argv[3:]
PUBLISHER = "Keyloom test publisher"


def run(*args, cwd=None):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)


def make_certificates(d):
    """A CA, a code-signing certificate it issued, and both as a PKCS#12 file with a password."""
    def openssl(*args):
        r = run("openssl", *args, cwd=d)
        assert r.returncode == 0, r.stdout.decode(errors="replace")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=Keyloom throw-away CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "sign.key", "-out", "sign.csr",
            "-subj", "/CN=" + PUBLISHER)
    with open(os.path.join(d, "ext.cnf"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", "sign.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "sign.pem", "-days", "2", "-extfile", "ext.cnf")
    with open(os.path.join(d, "password"), "w") as f:
        f.write("not-a-real-secret\n")
    openssl("pkcs12", "-export", "-inkey", "sign.key", "-in", "sign.pem", "-certfile", "ca.pem",
            "-out", "sign.pfx", "-passout", "file:password")


class AuthenticodeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="keyloom-sign-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        make_certificates(self.dir)
        self.ca = os.path.join(self.dir, "ca.pem")

    def copies(self, sub):
        os.makedirs(os.path.join(self.dir, sub))
        out = []
        for f in FILES:
            out.append(os.path.join(self.dir, sub, os.path.basename(f)))
            shutil.copy2(f, out[-1])
        return out

    def verify(self, path):
        return run("osslsigncode", "verify", "-in", path, "-CAfile", self.ca)

    def test_every_file_is_signed_and_verified(self):
        self.assertGreaterEqual(len(FILES), 4, "the programs and the installer")
        d = os.path.join(self.dir, "pem")
        for credentials, files in ((["--cert", os.path.join(self.dir, "sign.pem"),
                                     "--key", os.path.join(self.dir, "sign.key")], self.copies("pem")),
                                   (["--cert", os.path.join(self.dir, "sign.pfx"),
                                     "--password-file", os.path.join(self.dir, "password")],
                                    self.copies("pfx"))):
            for f in files:
                self.assertNotEqual(self.verify(f).returncode, 0, f"{f} passed before it was signed")
            r = run("bash", SIGN, *credentials, "--url", "https://example.invalid/keyloom", *files)
            self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
            for f in files:
                with self.subTest(file=f):
                    v = self.verify(f)
                    text = v.stdout.decode(errors="replace")
                    self.assertEqual(v.returncode, 0, text)
                    self.assertIn("Signature verification: ok", text)
                    self.assertIn(PUBLISHER, text)
                    self.assertFalse(os.path.exists(f + ".signing.tmp"))
        # A byte changed after signing breaks the signature.
        program = os.path.join(d, os.path.basename(FILES[0]))
        with open(program, "r+b") as f:
            f.seek(4096)
            byte = f.read(1)
            f.seek(4096)
            f.write(bytes([byte[0] ^ 0xFF]))
        self.assertNotEqual(self.verify(program).returncode, 0)

    def test_a_signed_program_still_runs(self):
        cli = [f for f in self.copies("run") if os.path.basename(f) == "keyloom-cli.exe"]
        self.assertEqual(len(cli), 1)
        r = run("bash", SIGN, "--cert", os.path.join(self.dir, "sign.pem"),
                "--key", os.path.join(self.dir, "sign.key"), cli[0])
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
        r = run(WINE_RUN, cli[0], "--version")
        self.assertEqual(r.returncode, 0, r.stdout.decode(errors="replace"))
        self.assertIn(b"keyloom-cli ", r.stdout)

    def test_a_missing_credential_is_a_usage_error(self):
        for args in ([], ["--cert", os.path.join(self.dir, "sign.pem"), FILES[0]],
                     ["--bogus", "x", FILES[0]]):
            with self.subTest(args=args):
                self.assertEqual(run("bash", SIGN, *args).returncode, 2)


if __name__ == "__main__":
    if not (shutil.which("osslsigncode") and shutil.which("openssl")):
        print("osslsigncode or openssl is not installed")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
