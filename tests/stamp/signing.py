"""Authenticode signing for the tests, with Debian's osslsigncode and a
throwaway certificate that openssl makes as the test runs; no key is ever
kept in the project."""

import os
import subprocess


class Signer:
    """A self-signed code-signing certificate and its key, in folder."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.key = os.path.join(folder, "throwaway-key.pem")
        self.certificate = os.path.join(folder, "throwaway-certificate.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=run-launchers test signer", "-addext", "extendedKeyUsage=codeSigning",
             "-keyout", self.key, "-out", self.certificate],
            check=True, capture_output=True)

    def sign(self, source, target, description="run-launchers test"):
        subprocess.run(
            ["osslsigncode", "sign", "-certs", self.certificate, "-key", self.key,
             "-n", description, "-in", source, "-out", target],
            check=True, capture_output=True)
        return target

    def verify(self, path):
        """(whether osslsigncode's verification passes, what it printed)."""
        done = subprocess.run(
            ["osslsigncode", "verify", "-CAfile", self.certificate, "-in", path],
            capture_output=True, text=True, check=False)
        return done.returncode == 0, done.stdout + done.stderr
