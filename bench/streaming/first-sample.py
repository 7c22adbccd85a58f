#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""From "add to queue" to the first sample at the device for a Qobuz track streamed from a
loopback TLS stub, beside `ffmpeg -i URL -f null -` of the same address, in one run (target:
ours at most 1.5 x ffmpeg's time plus 50 ms). Each run starts the program afresh (headless,
ALSA's "file" device), pairs a companion client, signs Qobuz in with a password, then times
the queueing request until the first non-zero byte reaches the device file. The median of RUNS.

    scripts/in-network-namespace.sh bench/streaming/first-sample.py [RUNS]
                                    (default 5; BUILD_DIR picks the build)
"""
import http.server
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tests", "app"))
from remote_client import RemoteClient  # noqa: E402

program = os.path.join(os.environ.get("BUILD_DIR", os.path.join(root, "build")), "app", "corvelane-forge")
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
for tool in ("openssl", "sox", "ffmpeg", "curl"):
    if not shutil.which(tool):
        sys.exit("%s missing (scripts/install-deps.sh)" % tool)
if not os.access(program, os.X_OK):
    sys.exit("no program at %s" % program)

work = tempfile.mkdtemp(prefix="cvl-first-sample-")
cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert],
               check=True, capture_output=True)
track = os.path.join(work, "5810.flac")
subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", track, "synth", "3", "whitenoise", "vol", "0.5"],
               check=True)
with open(track, "rb") as f:
    track_bytes = f.read()


class Stub(http.server.BaseHTTPRequestHandler):
    """The Qobuz API, the account service's signer and the file, as the program test's stub."""
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, body, kind="application/json", status=200):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path.split("?")[0]
        base = "https://127.0.0.1:%d" % self.server.server_port
        if path == "/qobuz/user/login":
            return self.answer('{"user_auth_token":"u","user":{"id":1,"credential":{"id":2,"parameters":'
                               '{"label":"Studio","lossless_streaming":true}}}}')
        if path == "/account/token":
            return self.answer('{"accessToken":"a","expirationDate":"2099-01-01 00:00:00"}')
        if path == "/qobuz/track/get":
            return self.answer('{"id":5810,"title":"Night Train","duration":3,"streamable":true,'
                               '"maximum_sampling_rate":44.1,"maximum_bit_depth":16}')
        if path == "/api/qobuztrackrequest":
            return self.answer(base + "/qobuz/track/getFileUrl?track_id=5810&sig=x", "text/plain")
        if path == "/qobuz/track/getFileUrl":
            return self.answer('{"url":"%s/files/5810.flac"}' % base)
        if path == "/files/5810.flac":
            return self.answer(track_bytes, "audio/flac")
        if path == "/api/auth/all/status":
            return self.answer("[]")
        return self.answer("{}", status=404)

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.answer('{"status":"success"}')


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Stub)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "https://127.0.0.1:%d" % server.server_port


def one_run(n):
    home = os.path.join(work, "run%d" % n)
    os.makedirs(os.path.join(home, "config", "corvelane"))
    device = os.path.join(home, "device.raw")
    with open(os.path.join(home, "asound.conf"), "w") as f:
        f.write('</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n'
                ' format "raw"\n}\n' % device)
    settings = {"OnlineServiceBaseUrl": base, "TrustedCertificateFile": cert, "QobuzApiBase": base + "/qobuz",
                "QobuzAppId": "100200", "QobuzAccessTokenUrl": base + "/account/token",
                "QobuzLoginAddressUrl": base + "/account/login", "QobuzCodeExchangeUrl": base + "/account/code?code=",
                "QobuzRevocationUrl": base + "/account/revoke", "QobuzRedirectScheme": "forge"}
    with open(os.path.join(home, "config", "corvelane", "defaults.json"), "w") as f:
        json.dump(settings, f)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               ALSA_CONFIG_PATH=os.path.join(home, "asound.conf"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    terminal = os.path.join(home, "terminal.out")
    log = os.path.join(home, "data", "Corvelane", "corvelane_forge.log")
    with open(terminal, "w") as out:
        proc = subprocess.Popen([program, "--headless"], stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=env)
    try:
        port = None
        for _ in range(600):
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        if "Remote started on port " in line:
                            port = line.rsplit(" ", 1)[1].strip()
            if port:
                break
            time.sleep(0.05)
        client = RemoteClient(port, terminal)
        if not port or not client.pair_and_login("bench-%d" % n, "Bench"):
            sys.exit("no remote session: %s" % client.problems)
        status, _ = client.curl("POST", "/settings/streaming/qobuz/loginlegacy",
                                form={"username": "ann@example.org", "password": "pw"})
        if status != 204:
            sys.exit("Qobuz sign-in answered %s" % status)
        tracks = json.dumps([{"service": "qobuz", "objectSource": "streamingTemp", "streamingId": "5810"}])
        start = time.monotonic()
        client.curl("POST", "/playqueue/add/tracks",
                    form={"tracks": tracks, "insertAction": "replace", "firstTrackToPlay": "0"})
        while time.monotonic() - start < 60:
            if os.path.exists(device):
                with open(device, "rb") as f:
                    if f.read().strip(b"\0"):
                        return time.monotonic() - start
            time.sleep(0.001)
        sys.exit("no sample reached the device")
    finally:
        proc.terminate()
        proc.wait()


def ffmpeg_run():
    start = time.monotonic()
    subprocess.run(["ffmpeg", "-v", "error", "-i", base + "/files/5810.flac", "-f", "null", "-"], check=True)
    return time.monotonic() - start


ours = statistics.median(one_run(n) for n in range(runs))
theirs = statistics.median(ffmpeg_run() for _ in range(runs))
verdict = "within" if ours <= 1.5 * theirs + 0.05 else "OVER"
print("add to queue -> first sample: %.1f ms; ffmpeg -i URL -f null -: %.1f ms; ratio %.2f (%s 1.5x + 50 ms)"
      % (ours * 1000, theirs * 1000, ours / theirs, verdict))
shutil.rmtree(work, ignore_errors=True)
