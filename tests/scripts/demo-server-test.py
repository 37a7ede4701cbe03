#!/usr/bin/env python3
"""The demo server of the main job (scripts/demo-server.py) under the load the application puts
on it: both servers answering at once, the operator's API by POST and its web pages by GET.
Every line it prints must be whole (one request and its answer, never two runs into each
other), the user centre's pages must be served, and no value of a field may show.

Usage: demo-server-test.py SCRIPTS_DIR DEMO_FOLDER"""
import http.client
import importlib.util
import os
import re
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def load_demo(scripts):
    found = importlib.util.spec_from_file_location("demo_server", os.path.join(scripts, "demo-server.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    scripts, folder = sys.argv[1], sys.argv[2]
    demo = load_demo(scripts)
    work = tempfile.mkdtemp(prefix="ostrel-demo-test-")
    portfile, logpath = os.path.join(work, "port"), os.path.join(work, "log")
    with open(logpath, "w") as log:
        server = subprocess.Popen([sys.executable, "-u", os.path.join(scripts, "demo-server.py"), folder, portfile],
                                  stdout=log, stderr=subprocess.STDOUT)
    faults = []
    try:
        for _ in range(1200):
            if os.path.exists(portfile) and os.path.getsize(portfile) > 0:
                break
            if server.poll() is not None:
                print("demo-server-test: the demo server did not start", file=sys.stderr)
                return 1
            time.sleep(0.05)
        port, secure, ca = open(portfile).read().split()
        context = ssl.create_default_context(cafile=ca)

        def operator_post(path, fields):
            connection = http.client.HTTPSConnection("127.0.0.1", int(secure), context=context, timeout=20)
            connection.request("POST", demo.CHANNEL_PREFIX + path, demo.encode(fields), {"Content-Type": "text/html"})
            reply = connection.getresponse()
            reply.read()
            return reply.status

        def operator_get(path):
            connection = http.client.HTTPSConnection("127.0.0.1", int(secure), context=context, timeout=20)
            connection.request("GET", demo.CHANNEL_PREFIX + path)
            reply = connection.getresponse()
            return reply.status, reply.read().decode("utf-8", "replace")

        def account_post(path):
            connection = http.client.HTTPConnection("127.0.0.1", int(port), timeout=20)
            body = urllib.parse.urlencode({"token": "value-never-shown", "vtGameId": "7001"})
            connection.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})
            reply = connection.getresponse()
            reply.read()
            return reply.status

        task = "Agreement/rw?username=player01&device=ios&sign=sign-value-never-shown"
        statuses = []
        lock = threading.Lock()

        def worker():
            for _ in range(15):
                results = [
                    operator_post("login/setTime", {"g": "game-8", "u": "value-never-shown"}),
                    account_post("/api/mix/memRoleInfo"),
                    operator_get(task)[0],
                    operator_get("sdkservicesdk/sdk_kefu_index?username=player01")[0],
                ]
                with lock:
                    statuses.extend(results)

        threads = [threading.Thread(target=worker) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if set(statuses) != {200}:
            faults.append(f"answers other than 200: {sorted(set(statuses))}")
        status, page = operator_get(task)
        if status != 200 or "任务中心" not in page:
            faults.append(f"the task page was not served ({status})")
        if operator_get("Agreement/nothing")[0] != 404:
            faults.append("an unknown page was served")
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=10)
    output = open(logpath, encoding="utf-8", errors="replace").read()
    whole = re.compile(r"^(account|operator): (GET )?\S+ (\[[^\]]*\]|\(undecodable\)|\[list of \d+\]) -> \d{3}( .*)?$")
    lines = output.splitlines()
    for line in lines:
        if not whole.match(line):
            faults.append(f"a line that is not one whole request: {line!r}")
            break
    if len(lines) != 8 * 15 * 4 + 2:
        faults.append(f"{len(lines)} lines for {8 * 15 * 4 + 2} requests")
    if "operator: GET Agreement/rw [device,sign,username] -> 200" not in output:
        faults.append("the task page's GET is not printed by its field names")
    if "value-never-shown" in output:
        faults.append("a field's value shows in the output")
    for fault in faults:
        print(f"demo-server-test: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
