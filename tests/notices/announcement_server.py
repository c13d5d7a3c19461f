"""A loopback HTTPS server standing in for the announcement service in tests.

Serves GET and POST https://127.0.0.1:<port>/<case>/... with the bytes of <bodies>/<case>.json
(404 when the file is missing), logs every request as one JSON line (path and headers) to <log>,
and answers the case "stall" with headers and then nothing, so a client's transfer time-out can be
seen. <bodies>/<case>.encoding, when present, says how the body is sent: "gzip-when-accepted"
compresses it with gzip (Content-Encoding: gzip) when the request's Accept-Encoding allows gzip and
sends it as it is otherwise; "gzip" compresses it whatever the request asks for.
Prints the port on the first line of standard output once it listens. Ends when its standard
input closes (the test that started it went away) or after --lifetime seconds.
"""

import argparse
import gzip
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--bodies", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()
    log_lock = threading.Lock()
    stop = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *values):
            pass

        def accepts_gzip(self):
            codings = self.headers.get("Accept-Encoding", "").split(",")
            return "gzip" in (coding.split(";")[0].strip().lower() for coding in codings)

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.do_GET()

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path,
                                      "headers": dict(self.headers.items())}) + "\n")
            case = self.path.lstrip("/").split("/", 1)[0]
            if case == "stall":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                stop.wait(30)
                return
            path = os.path.join(args.bodies, os.path.basename(case) + ".json")
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as body_file:
                body = body_file.read()
            encoding = ""
            encoding_path = path[:-len(".json")] + ".encoding"
            if os.path.isfile(encoding_path):
                with open(encoding_path, encoding="utf-8") as encoding_file:
                    encoding = encoding_file.read().strip()
            compress = encoding == "gzip" or (encoding == "gzip-when-accepted"
                                              and self.accepts_gzip())
            if compress:
                body = gzip.compress(body, compresslevel=9, mtime=0)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            if compress:
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except (ConnectionError, ssl.SSLError):
                # The client stopped reading, as one that refuses a large reply does.
                self.close_connection = True

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def end_when_stdin_closes():
        sys.stdin.read()
        stop.set()
        server.shutdown()

    threading.Thread(target=end_when_stdin_closes, daemon=True).start()
    timer = threading.Timer(args.lifetime, lambda: (stop.set(), server.shutdown()))
    timer.daemon = True
    timer.start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
