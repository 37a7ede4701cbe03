#!/usr/bin/env python3
"""The demo's server on loopback: the files of a folder for GET, and the account API
with fixed replies for POST, so the application's whole flow runs without the
operator's servers. Usage: demo-server.py FOLDER PORTFILE (it binds a free port and
writes its number to PORTFILE)."""
import functools
import http.server
import json
import sys

# What the operator's account API answers the demo: a logged-in, verified player
# and every order created.
REPLIES = {
    "/api/mix/userInfoV2": {"code": 1, "msg": "success", "data": "10001", "token": "demo-token-5f2c9a",
                            "realNameInfo": {"age": "20"}},
    "/api/mix/vtSecondRealName": {"code": 0, "msg": "verified"},
    "/api/mix/orderInfoV2": {"code": 1, "msg": "success", "data": "D1"},
    "/api/mix/memRoleInfo": {"code": 1, "msg": "success"},
    "/api/member/loginOut": {"code": 1, "msg": "success"},
}


class DemoHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        reply = REPLIES.get(self.path.split("?", 1)[0])
        if reply is None:
            self.send_error(404)
            return
        body = json.dumps(reply).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    folder, portfile = sys.argv[1], sys.argv[2]
    handler = functools.partial(DemoHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    with open(portfile, "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
