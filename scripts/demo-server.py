#!/usr/bin/env python3
"""The demo's servers on loopback, so the application's whole flow runs without the
operator's servers:

- over http, the files of a folder for GET and the maker's account API with fixed
  replies for POST;
- over https, the channel operator's API, with a certificate for 127.0.0.1 issued by a
  CA made at start (openssl), whose certificate the application is told to trust. Its
  bodies go through the channel SDK's codec (gzip of "x" numbers "_" ... "y", each the
  code of a Base64 character plus one of the key alphabet), as the operator's do.

Each request, to either API, is printed with its path and the names of its fields, and
each answer with its status and the names of its fields: never their values, which hold
passwords, signs, session ids and tokens.

Usage: demo-server.py FOLDER PORTFILE. It writes "HTTP_PORT HTTPS_PORT CA_FILE" to
PORTFILE, a line ended by a newline, once both listen."""
import base64
import functools
import gzip
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

# What the maker's account API answers the demo: a logged-in, verified player
# and every order created.
REPLIES = {
    "/api/mix/userInfoV2": {"code": 1, "msg": "success", "data": "10001", "token": "demo-token-5f2c9a",
                            "realNameInfo": {"age": "20"}},
    "/api/mix/vtSecondRealName": {"code": 0, "msg": "verified"},
    "/api/mix/orderInfoV2": {"code": 1, "msg": "success", "data": "D1"},
    "/api/mix/memRoleInfo": {"code": 1, "msg": "success"},
    "/api/member/loginOut": {"code": 1, "msg": "success"},
}

# The channel SDK's key alphabet (its settings' default), shared with the operator.
ALPHABET = "Kq7Xm2ZbR9tLwP4sNc8VyH1fJd6GkT3aQe5UoBz0MiWrEx-CvYnSgAl_hFjDpIuO"
CHANNEL_PREFIX = "/sdkapicoupon2/"

# What the operator's API answers: no SDK update, no notice, a password login of
# "player01" with one sub-account, a role report taken, 1000 platform coins at a 0.9
# discount, and every payment with them accepted.
CHANNEL_REPLIES = {
    "Service/getkefu": {"z": 1, "url": ""},
    "Sdkmsg/getmsg": {"code": 0},
    "login/dologin": {"z": 1, "b": "player01", "c": "pw-echo", "d": "main-sign", "sid": "sid-demo", "rz": "0",
                      "isck": "1", "nrz": "2"},
    "loginxiao/xiaohao": {"code": 1, "data": [{"id": 31, "nickname": "小号一", "username": "sub-31",
                                               "sign": "sign-31", "login_time": "1700000031", "lasttime": "1"}]},
    "Index/adddllog": {"a": 1},
    "login/setTime": {"z": 1},
    "User/setRole": {"code": 1},
    "payxiao/getcoupons": {"code": 0, "data": []},
    "PayBillion/getPayWayios": {"code": 1, "data": [{"z": 1, "b": "平台币", "c": 0}], "djq": 0, "ttb": 1000,
                                "starcoin": 0, "discount": 0.9, "billion": False, "b_discount": 1,
                                "coupon": False},
    "TtbpayBillion/ttbnew": {"z": 1, "c": "支付成功"},
    "login/logout": {"z": 1},
}

# The values nobody may see in the run's output: the token, the password's echo, the signs and
# the session id of the replies above, and the password the demo's person types (it reaches
# the server in the login request). .ci/check-main-job.py looks for each.
SECRETS = ("demo-token-5f2c9a", "pw-echo", "main-sign", "sid-demo", "sign-31", "demo-pass-1")


def encode(value):
    text = base64.b64encode(json.dumps(value, ensure_ascii=False).encode()).decode()
    numbers = "_".join(str(ord(c) + ord(ALPHABET[i % len(ALPHABET)])) for i, c in enumerate(text))
    return gzip.compress(("x" + numbers + "y").encode())


def decode(body):
    try:
        framed = gzip.decompress(body).decode()
        if len(framed) < 2 or framed[0] != "x" or framed[-1] != "y":
            return None
        chars = [chr(int(n) - ord(ALPHABET[i % len(ALPHABET)])) for i, n in enumerate(framed[1:-1].split("_"))]
        return json.loads(base64.b64decode("".join(chars)))
    except (ValueError, OSError, UnicodeDecodeError):
        return None


def field_names(fields):
    """The names of a request's or answer's fields, for the log: values stay out of it."""
    if isinstance(fields, dict):
        return "[" + ",".join(sorted(str(name) for name in fields)) + "]"
    if isinstance(fields, list):
        return "[list of %d]" % len(fields)
    return "(undecodable)"


def form_fields(body):
    try:
        text = body.decode()
    except UnicodeDecodeError:
        return None
    if text.lstrip().startswith("{"):
        try:
            return json.loads(text)
        except ValueError:
            return None
    return dict(urllib.parse.parse_qsl(text, keep_blank_values=True))


class DemoHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        names = field_names(form_fields(body))
        reply = REPLIES.get(path)
        if reply is None:
            print(f"account: {path} {names} -> 404 (no demo reply)", flush=True)
            self.send_error(404)
            return
        print(f"account: {path} {names} -> 200 {field_names(reply)}", flush=True)
        body = json.dumps(reply).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class OperatorHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        if not path.startswith(CHANNEL_PREFIX):
            self.answer(404, b"", "text/html")
            return
        path = path[len(CHANNEL_PREFIX):]
        coded = self.headers.get("Content-Type") == "text/html"
        names = field_names(decode(body) if coded else form_fields(body))
        reply = CHANNEL_REPLIES.get(path)
        if reply is None:
            print(f"operator: {path} {names} -> 404 (no demo reply)", flush=True)
            self.answer(404, b"", "text/html")
            return
        print(f"operator: {path} {names} -> 200 {field_names(reply)}", flush=True)
        if coded:
            self.answer(200, encode(reply), "text/html")
        else:
            self.answer(200, json.dumps(reply).encode(), "application/json")


def make_certificates(folder):
    """A CA and a certificate for 127.0.0.1 it issued, both for this run only."""
    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, request, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    extensions = os.path.join(folder, "server.ext")
    with open(extensions, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_cert,
                    "-days", "2", "-subj", "/CN=Ostrel demo CA"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                    "-subj", "/CN=127.0.0.1"], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", cert, "-days", "2", "-extfile", extensions], **quiet)
    return ca_cert, cert, key


def main():
    folder, portfile = sys.argv[1], sys.argv[2]
    handler = functools.partial(DemoHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)

    certificates = tempfile.mkdtemp(prefix="ostrel-demo-certs-")

    def remove_certificates(*_):
        shutil.rmtree(certificates, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, remove_certificates)
    signal.signal(signal.SIGINT, remove_certificates)
    ca_cert, cert, key = make_certificates(certificates)
    operator = http.server.ThreadingHTTPServer(("127.0.0.1", 0), OperatorHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    operator.socket = context.wrap_socket(operator.socket, server_side=True)
    threading.Thread(target=operator.serve_forever, daemon=True).start()

    with open(portfile + ".part", "w") as out:
        out.write(f"{server.server_address[1]} {operator.server_address[1]} {ca_cert}\n")
    os.replace(portfile + ".part", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
