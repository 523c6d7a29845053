#!/usr/bin/python3
"""A minimal image registry for one push and the pulls after it: the parts of
the registry HTTP API (version 2) that dockerd uses to push and pull, with
blobs and manifests kept in memory. It listens on 127.0.0.1 only, on a port
the kernel picks (written to --port-file), and ends on SIGTERM or after
--lifetime seconds.

    registry.py --port-file F [--lifetime S]
"""

import argparse
import hashlib
import http.server
import json
import os
import re
import signal
import socketserver
import threading
import uuid

BLOB = re.compile(r"^/v2/(?P<name>.+)/blobs/(?P<digest>sha256:[0-9a-f]{64})$")
UPLOADS = re.compile(r"^/v2/(?P<name>.+)/blobs/uploads/$")
UPLOAD = re.compile(r"^/v2/(?P<name>.+)/blobs/uploads/(?P<id>[0-9a-f-]+)$")
MANIFEST = re.compile(r"^/v2/(?P<name>.+)/manifests/(?P<reference>[^/]+)$")


class Store:
    def __init__(self):
        self.lock = threading.Lock()
        self.blobs = {}  # digest -> bytes
        self.uploads = {}  # id -> bytearray
        self.manifests = {}  # (name, tag or digest) -> (media type, bytes)


def digest_of(data):
    return "sha256:" + hashlib.sha256(data).hexdigest()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    store = None

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def answer(self, status, body=b"", headers=None, send_body=True):
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.send_header("Docker-Distribution-API-Version", "registry/2.0")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body and body:
            self.wfile.write(body)

    def fail(self, status, code):
        body = json.dumps({"errors": [{"code": code, "message": code.lower()}]}).encode()
        self.answer(status, body, {"Content-Type": "application/json"}, self.command != "HEAD")

    def route(self):
        path, _, query = self.path.partition("?")
        params = dict(p.partition("=")[::2] for p in query.split("&") if p)
        store = self.store
        if path == "/v2/":
            return self.answer(200, b"{}", {"Content-Type": "application/json"})
        match = UPLOADS.match(path)
        if match and self.command == "POST":
            self.read_body()
            upload = str(uuid.uuid4())
            with store.lock:
                store.uploads[upload] = bytearray()
            return self.answer(202, headers={"Location": "/v2/%s/blobs/uploads/%s" % (match["name"], upload),
                                             "Range": "0-0", "Docker-Upload-UUID": upload})
        match = UPLOAD.match(path)
        if match:
            with store.lock:
                data = store.uploads.get(match["id"])
            if data is None:
                return self.fail(404, "BLOB_UPLOAD_UNKNOWN")
            data += self.read_body()
            location = "/v2/%s/blobs/uploads/%s" % (match["name"], match["id"])
            if self.command in ("PATCH", "GET"):
                return self.answer(202 if self.command == "PATCH" else 204,
                                   headers={"Location": location, "Range": "0-%d" % max(len(data) - 1, 0),
                                            "Docker-Upload-UUID": match["id"]})
            if self.command == "PUT":
                digest = params.get("digest", "").replace("%3A", ":").replace("%3a", ":")
                if digest_of(bytes(data)) != digest:
                    return self.fail(400, "DIGEST_INVALID")
                with store.lock:
                    store.blobs[digest] = bytes(data)
                    del store.uploads[match["id"]]
                return self.answer(201, headers={"Location": "/v2/%s/blobs/%s" % (match["name"], digest),
                                                 "Docker-Content-Digest": digest})
            return self.answer(204)
        match = BLOB.match(path)
        if match and self.command in ("GET", "HEAD"):
            data = store.blobs.get(match["digest"])
            if data is None:
                return self.fail(404, "BLOB_UNKNOWN")
            return self.answer(200, data, {"Content-Type": "application/octet-stream",
                                           "Docker-Content-Digest": match["digest"]}, self.command == "GET")
        match = MANIFEST.match(path)
        if match and self.command == "PUT":
            data = self.read_body()
            digest = digest_of(data)
            kind = self.headers.get("Content-Type", "application/vnd.docker.distribution.manifest.v2+json")
            with store.lock:
                store.manifests[(match["name"], match["reference"])] = (kind, data)
                store.manifests[(match["name"], digest)] = (kind, data)
            return self.answer(201, headers={"Location": "/v2/%s/manifests/%s" % (match["name"], digest),
                                             "Docker-Content-Digest": digest})
        if match and self.command in ("GET", "HEAD"):
            found = store.manifests.get((match["name"], match["reference"]))
            if found is None:
                return self.fail(404, "MANIFEST_UNKNOWN")
            kind, data = found
            return self.answer(200, data, {"Content-Type": kind, "Docker-Content-Digest": digest_of(data)},
                               self.command == "GET")
        self.read_body()
        return self.fail(404, "UNSUPPORTED")

    do_GET = do_HEAD = do_POST = do_PUT = do_PATCH = do_DELETE = route


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    Handler.store = Store()
    server = Server(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    threading.Timer(args.lifetime, server.shutdown).start()
    temporary = args.port_file + ".new"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    server.serve_forever()
    os._exit(0)


if __name__ == "__main__":
    main()
