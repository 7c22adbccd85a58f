# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for the account service over HTTPS on loopback, with Python's own http.server.

Usage: account_service.py CERT KEY ROUTES_JSON COUNT
ROUTES_JSON maps "METHOD /path" (the target without its query) to a list of [status, body]
answers, used in order; an exhausted or missing route answers 404. Prints the port, then
"METHOD target" for every request as it is answered, and ends after COUNT requests.
"""
import http.server
import json
import ssl
import sys

cert, key, routes, count = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), int(sys.argv[4])


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        answers = routes.get(method + " " + self.path.split("?")[0], [])
        status, body = answers.pop(0) if answers else (404, "")
        data = body.encode()
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if status != 204:
            self.wfile.write(data)
        print(method + " " + self.path, flush=True)

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
for _ in range(count):
    server.handle_request()
