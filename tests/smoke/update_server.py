#!/usr/bin/env python3
"""A loopback update server for trying the updater by hand or from a test.

It listens on 127.0.0.1 only and serves, next to a harmless "installer" (a
shell script that appends one line to a marker file and exits):

  /latest.json          a newer version (default 9.9.9) with the installer's SHA-256
  /slow.json            the same version, whose installer arrives over about 8 s
  /bad-hash.json        a newer version whose sha256 does not match the installer
  /no-hash.json         a newer version without sha256
  /old.json             the program's own version 1.3.1 (no update)
  /broken.json          a manifest without downloadUrl
  /missing.json         404
  /hang.json            answers after 8 s (longer than the check waits)
  /r/N/<path>           N redirects, then <path>
  /setup.exe            the installer
  /slow-setup.exe       the installer padded to 4 MiB, sent in small steps
  /missing-setup.exe    404

Usage:
  python3 tests/smoke/update_server.py [--port 0] [--dir DIR] [--version 9.9.9]

On start it prints one JSON line {"base", "manifest", "marker", "dir"} and
writes the same to DIR/server.json; stop it with Ctrl-C or SIGTERM. The
installer writes "installer ran args=N" lines to the marker file. Nothing
outside this machine is ever contacted.
"""
import argparse
import hashlib
import http.server
import json
import os
import signal
import socketserver
import sys
import tempfile
import time

APP_VERSION = "1.3.1"


def installer_script(marker, padding=0):
    text = "#!/bin/sh\n# A harmless stand-in installer: it only leaves a line in its marker file.\n"
    text += "echo \"installer ran args=$#\" >> '%s'\n" % marker
    text += "exit 0\n"
    data = text.encode()
    if padding > len(data):
        line = b"# " + b"-" * 125 + b"\n"
        count = (padding - len(data)) // len(line)
        data += line * count
        if padding - len(data) > 0:
            data += b"#" * (padding - len(data) - 1) + b"\n"
    return data


def main():
    ap = argparse.ArgumentParser(description="loopback update server")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--dir", default=None)
    ap.add_argument("--version", default="9.9.9")
    args = ap.parse_args()

    folder = os.path.abspath(args.dir or tempfile.mkdtemp(prefix="zov-update-server-"))
    os.makedirs(folder, exist_ok=True)
    if "'" in folder:
        sys.exit("the folder must not contain a single quote")
    marker = os.path.join(folder, "installer-ran.txt")
    setup = installer_script(marker)
    slow_setup = installer_script(marker, padding=4 * 1024 * 1024)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):
            sys.stderr.write("update_server: " + (fmt % a) + "\n")

        def send_bytes(self, status, body, content_type, chunk=None, pause=0.0):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if chunk is None:
                self.wfile.write(body)
                return
            for i in range(0, len(body), chunk):
                self.wfile.write(body[i:i + chunk])
                self.wfile.flush()
                time.sleep(pause)

        def manifest(self, version, path, sha, data):
            doc = {
                "version": version,
                "releaseDate": "2026-12-19",
                "notes": "시험용 업데이트 서버의 설치 파일입니다. 실제로 설치되는 것은 없습니다.",
                "downloadUrl": base + path,
                "sha256": sha,
                "sizeBytes": len(data),
            }
            return doc

        def do_GET(self):
            path = self.path
            if path.startswith("/r/"):
                rest = path[3:]
                slash = rest.find("/")
                try:
                    n = int(rest[:slash])
                except ValueError:
                    n = 0
                target = rest[slash:] if n <= 1 else "/r/%d%s" % (n - 1, rest[slash:])
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                return
            sha = hashlib.sha256(setup).hexdigest()
            docs = {
                "/latest.json": self.manifest(args.version, "/setup.exe", sha, setup),
                "/slow.json": self.manifest(args.version, "/slow-setup.exe",
                                            hashlib.sha256(slow_setup).hexdigest(), slow_setup),
                "/bad-hash.json": self.manifest(args.version, "/setup.exe", "0" * 64, setup),
                "/old.json": self.manifest(APP_VERSION, "/setup.exe", sha, setup),
            }
            no_hash = self.manifest(args.version, "/setup.exe", "", setup)
            del no_hash["sha256"]
            docs["/no-hash.json"] = no_hash
            broken = self.manifest(args.version, "/setup.exe", sha, setup)
            del broken["downloadUrl"]
            docs["/broken.json"] = broken
            if path in docs:
                self.send_bytes(200, json.dumps(docs[path], ensure_ascii=False).encode(), "application/json")
            elif path == "/hang.json":
                time.sleep(8)
                self.send_bytes(200, json.dumps(docs["/latest.json"]).encode(), "application/json")
            elif path == "/setup.exe":
                self.send_bytes(200, setup, "application/octet-stream")
            elif path == "/slow-setup.exe":
                self.send_bytes(200, slow_setup, "application/octet-stream", chunk=64 * 1024, pause=0.125)
            else:
                self.send_bytes(404, b'{"error":"not found"}', "application/json")

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", args.port), Handler)
    base = "http://127.0.0.1:%d" % server.server_address[1]
    info = {"base": base, "manifest": base + "/latest.json", "marker": marker, "dir": folder}
    with open(os.path.join(folder, "server.json"), "w") as f:
        json.dump(info, f)
    print(json.dumps(info), flush=True)
    def on_term(*_):
        raise KeyboardInterrupt()

    signal.signal(signal.SIGTERM, on_term)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
