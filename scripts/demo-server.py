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
passwords, signs, session ids and tokens. The operator's web pages that the user centre
opens (its task and customer-service tabs, its two explanation pages) are served by GET,
each printed with its path and the names of its query's fields. The two servers answer on
threads of their own; each printed line is written whole.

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
    # The one-click page's proposed name; the user centre after the payment: the mine page,
    # the bookings, the welfare page and the gift list (a list, not a dictionary).
    "login/oneRegister": {"z": 1, "b": "ostrel2468"},
    "sdkhomexiao/index": {"a": 1, "b": "", "c": {
        "uinfo": {"avatar": "", "vippic": "", "paypic": "", "nicename": "小号一", "user_login": "player01",
                  "money": "1000", "djq": "0", "starcoin": "0", "ismobile": False, "id_card": True,
                  "mobile": "", "weidu": 0},
        "coupon": {"money": "0", "count": "0"}}},
    "Sdkhome/bookinglist": {"lists": [{"id": 9, "pic1": "", "welfare": "首充双倍", "booking": "1", "box_discount": "",
                                       "downloadnum": 1200, "gamesize": "320M", "gamename": "星海远航",
                                       "fuli": ["预约礼包"]}],
                            "now_page": 1, "total_page": 1},
    "Sdkdetail/fuli": {"a": 1, "b": "", "c": {"fanli": "充值返利10%", "vipList": [{"item1": "VIP1", "item2": "6"}],
                                              "box_content": "每日登录领取福利"}},
    "Sdkdetail1/card": [{"id": 5, "name": "新手礼包", "status": False, "end_time": "2030-01-01",
                         "excerpt": "金币x100"}],
    # The guides tab loads with the user centre.
    "Sdkdetail/gonglue": {"lists": [{"post_title": "新手攻略", "post_date": "2024-05-01", "pic1": "",
                                     "openurl": ""}], "now_page": 1, "total_page": 1},
}

# The operator's web pages the user centre loads by GET: its task and customer-service tabs,
# and the explanation pages of the mine page and the comments.
CHANNEL_PAGES = {
    "Agreement/rw": "任务中心",
    "sdkservicesdk/sdk_kefu_index": "客服中心",
    "Agreement/yz": "验证说明",
    "Agreement/tx": "用户头衔等级说明",
}

# Where each request carries the app id, the game id and the channel id: an operator
# refuses a request that lacks one of them, or sends it empty.
CHANNEL_IDS = {
    "login/dologin": ("x", "d", "f"),
    "login/oneRegister": ("z",),
    "Sdkmsg/getmsg": ("c", "b"),
    "Service/getkefu": ("z", "g", "f"),
    "PayBillion/getPayWayios": ("z", "b"),
    "TtbpayBillion/ttbnew": ("d", "j", "e"),
    "User/setRole": ("i", "b"),
    "login/setTime": ("g",),
    "login/logout": ("f", "c", "e"),
    "sdkhomexiao/index": ("appid", "gid", "cpsId"),
    "Sdkhome/bookinglist": ("cpsId",),
    "Sdkdetail/fuli": ("appid", "gid", "cpsId"),
    "Sdkdetail1/card": ("appid", "gid"),
    "Sdkdetail/gonglue": ("appid", "gid", "cpsId"),
}

# The values nobody may see in the run's output: the token, the password's echo, the signs and
# the session id of the replies above, and the password the demo's person types (it reaches
# the server in the login request). .ci/check-main-job.py looks for each.
SECRETS = ("demo-token-5f2c9a", "pw-echo", "main-sign", "sid-demo", "sign-31", "demo-pass-1")


PRINT_LOCK = threading.Lock()


def say(line):
    """One line of the log, written whole: the two servers' threads print at the same time."""
    with PRINT_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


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
            say(f"account: {path} {names} -> 404 (no demo reply)")
            self.send_error(404)
            return
        say(f"account: {path} {names} -> 200 {field_names(reply)}")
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

    def do_GET(self):
        path, _, query = self.path.partition("?")
        names = field_names(dict(urllib.parse.parse_qsl(query, keep_blank_values=True)))
        page = path[len(CHANNEL_PREFIX):] if path.startswith(CHANNEL_PREFIX) else None
        title = CHANNEL_PAGES.get(page)
        if title is None:
            say(f"operator: GET {path} {names} -> 404 (no demo page)")
            self.answer(404, b"", "text/html")
            return
        say(f"operator: GET {page} {names} -> 200 (page)")
        html = f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title></head>" \
               f"<body><h1>{title}</h1></body></html>"
        self.answer(200, html.encode(), "text/html; charset=utf-8")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        if not path.startswith(CHANNEL_PREFIX):
            self.answer(404, b"", "text/html")
            return
        path = path[len(CHANNEL_PREFIX):]
        coded = self.headers.get("Content-Type") == "text/html"
        fields = decode(body) if coded else form_fields(body)
        names = field_names(fields)
        missing = [key for key in CHANNEL_IDS.get(path, ()) if not isinstance(fields, dict) or not fields.get(key)]
        if missing:
            say(f"operator: {path} {names} -> 400 (no app, game or channel id in {','.join(missing)})")
            self.answer(400, b"", "text/html")
            return
        reply = CHANNEL_REPLIES.get(path)
        if reply is None:
            say(f"operator: {path} {names} -> 404 (no demo reply)")
            self.answer(404, b"", "text/html")
            return
        say(f"operator: {path} {names} -> 200 {field_names(reply)}")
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
