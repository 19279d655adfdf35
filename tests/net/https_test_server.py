#!/usr/bin/env python3
"""The HTTPS server of the net tests: a real TLS endpoint on the loopback interface.

A test (tests/net/HttpsTestServer.cpp, running under Wine) starts this script and talks to it only
through files in its state folder:

  routes.json     what to answer, re-read on every request:
                  {"/path": {"status": 200, "body": "text", "bodyFile": "name in the state folder",
                             "headers": {"X": "y"}, "noLength": false, "chunk": 0, "chunkDelayMs": 0,
                             "hang": false, "trickleHeaders": false, "trickleBody": false,
                             "trickleMs": 1750, "endless": false, "contentLength": -1}}
                  an unknown path gets 404; "hang" reads the request and never answers;
                  "chunk"/"chunkDelayMs" send the body in slow pieces;
                  "trickleHeaders"/"trickleBody" send the status line and headers, or the body, one
                  byte every "trickleMs" (each byte inside any per-read timeout, the whole far past it);
                  "endless" sends a body without Content-Length that never ends;
                  "contentLength" announces that length instead of the body's real one (the
                  connection closes after the body).
  request-N.txt   every request received: "METHOD PATH", the headers, an empty line, the raw body.
  ready.json      written once the server listens: {"port": N}.
  stop            created by the test: the server ends within a fraction of a second.

With --untrusted it serves a self-signed certificate instead, to show that such a server is refused.
The certificates come from a throw-away CA made here with openssl (once per PKI folder, shared by
the tests of one build): the test trusts that CA in its own Wine prefix only. The server always ends
by itself: when the stop file appears, when the process that started it is gone, or at the end of
its lifetime (--lifetime seconds), whichever comes first. It listens on loopback addresses only.
"""

import argparse
import fcntl
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_pki(folder):
    """A CA and a server certificate for localhost signed by it, unless they exist already."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(folder, "server.pem")):
            return

        def run(*args):
            subprocess.run(["openssl", *args], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

        with open(os.path.join(folder, "server.ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName=DNS:localhost\n")
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.tmp",
            "-days", "30", "-subj", "/CN=Sortwell throw-away test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=localhost")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.tmp", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.tmp", "-days", "30", "-extfile", "server.ext")
        os.replace(os.path.join(folder, "ca.tmp"), os.path.join(folder, "ca.pem"))
        os.replace(os.path.join(folder, "server.tmp"), os.path.join(folder, "server.pem"))


def make_untrusted(folder):
    """A self-signed certificate for localhost that nobody trusts."""
    folder = os.path.join(folder, "untrusted")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(folder, "server.pem")):
            return folder
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key",
                        "-out", "server.tmp", "-days", "30", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=DNS:localhost"],
                       cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.replace(os.path.join(folder, "server.tmp"), os.path.join(folder, "server.pem"))
    return folder


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = ""
    counter = 0
    counter_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def record(self, body):
        with Handler.counter_lock:
            Handler.counter += 1
            number = Handler.counter
        head = "%s %s\r\n%s" % (self.command, self.path, str(self.headers).replace("\n", "\r\n"))
        path = os.path.join(self.state, "request-%d.txt" % number)
        with open(path + ".tmp", "wb") as out:
            out.write(head.encode("latin-1", "replace") + body)
        os.replace(path + ".tmp", path)

    def route(self):
        try:
            with open(os.path.join(self.state, "routes.json"), encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        return routes.get(self.path.split("?")[0])

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        reply = self.route()
        if reply is None:
            reply = {"status": 404, "body": "not found"}
        if reply.get("hang"):
            # Keep the connection open without a word until the test ends.
            while not self.stopped():
                time.sleep(0.1)
            return
        if "bodyFile" in reply:
            with open(os.path.join(self.state, reply["bodyFile"]), "rb") as f:
                payload = f.read()
        else:
            payload = reply.get("body", "").encode("utf-8")
        status = int(reply.get("status", 200))
        endless = bool(reply.get("endless"))
        announced = int(reply.get("contentLength", -1))
        head = ["HTTP/1.1 %d %s" % (status, self.responses.get(status, ("",))[0])]
        for key, value in reply.get("headers", {}).items():
            head.append("%s: %s" % (key, value))
        if reply.get("noLength") or endless:
            head.append("Connection: close")
            self.close_connection = True
        else:
            head.append("Content-Length: %d" % (announced if announced >= 0 else len(payload)))
            if announced >= 0:
                head.append("Connection: close")
                self.close_connection = True
        head = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")
        trickle = float(reply.get("trickleMs", 1750)) / 1000.0
        if reply.get("trickleHeaders"):
            if not self.trickle(head, trickle):
                return
        else:
            self.wfile.write(head)
            self.wfile.flush()
        if endless:
            piece = b"\0" * 65536
            while not self.stopped():
                self.wfile.write(piece)
            return
        if reply.get("trickleBody"):
            self.trickle(payload, trickle)
            return
        chunk = int(reply.get("chunk", 0)) or len(payload) or 1
        delay = float(reply.get("chunkDelayMs", 0)) / 1000.0
        for start in range(0, len(payload), chunk):
            if self.stopped():
                break
            self.wfile.write(payload[start:start + chunk])
            self.wfile.flush()
            if delay:
                time.sleep(delay)

    def stopped(self):
        return os.path.exists(os.path.join(self.state, "stop"))

    def trickle(self, data, delay):
        """One byte, then a pause; False when the test stopped the server meanwhile."""
        for i in range(len(data)):
            if self.stopped():
                return False
            self.wfile.write(data[i:i + 1])
            self.wfile.flush()
            time.sleep(delay)
        return True

    def handle_one(self):
        try:
            self.answer()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    do_GET = handle_one
    do_POST = handle_one


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    context = None

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so a client that never completes
        # one cannot hold up the others.
        request.settimeout(60)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return
        self.RequestHandlerClass(tls, client_address, self)


class Server6(Server):
    address_family = socket.AF_INET6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pki", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--untrusted", action="store_true", help="serve a self-signed certificate")
    args = parser.parse_args()

    make_pki(args.pki)
    certs = make_untrusted(args.pki) if args.untrusted else args.pki
    Handler.state = args.state
    Server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    Server.context.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))

    servers = [Server(("127.0.0.1", 0), Handler)]
    port = servers[0].server_address[1]
    try:
        servers.append(Server6(("::1", port), Handler))
    except OSError:
        pass  # no IPv6 loopback here; localhost is 127.0.0.1 then
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    ready = os.path.join(args.state, "ready.json")
    with open(ready + ".tmp", "w") as f:
        json.dump({"port": port}, f)
    os.replace(ready + ".tmp", ready)

    parent = os.getppid()
    deadline = time.monotonic() + args.lifetime
    stop = os.path.join(args.state, "stop")
    while time.monotonic() < deadline and not os.path.exists(stop) and os.getppid() == parent:
        time.sleep(0.1)
    try:
        with open(os.path.join(args.state, "stopped"), "w") as f:
            f.write("stopped")
    except OSError:
        pass
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
