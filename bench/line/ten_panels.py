#!/usr/bin/env python3
"""Ten live panels on one broker: how long an alarm raised in one panel takes to colour the
key in every panel's snapshot stream.

Starts Debian's mosquitto on a free loopback port (a configuration of its own, no system
service) and N `corvane-panel serve --broker` processes on it, listens to every panel's
event stream (/api/events), raises alarm 3 (red, group 1105: key 5) in the first panel with
a POST, and takes the time from the POST to the first snapshot of each panel in which key 5
is red. Repeats with the alarm cleared and raised again; prints each round's figures.

Usage: ten_panels.py PANEL_PROGRAM [PANELS] [ROUNDS]
(PANEL_PROGRAM: build/default/bin/corvane-panel; the project is examples/line-unit)
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROJECT = os.path.join(ROOT, "examples", "line-unit")
RED = 0x0000FF


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=5):
    until = time.time() + seconds
    while time.time() < until:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.02)
    raise RuntimeError(f"nothing listens on {port}")


class Panel:
    def __init__(self, program, broker, folder, index, seed):
        args = [program, "serve", "--project", PROJECT, "--port", "0", "--error-log", "",
                "--registry", os.path.join(folder, "registry.json"), "--broker", broker]
        if seed:
            args.append("--seed")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        for line in self.process.stdout:
            m = re.search(r"open (http://127\.0\.0\.1:(\d+)/)", line)
            if m:
                self.url, self.port = m.group(1), int(m.group(2))
                break
        self.red_at = None
        self.arrived_at = None  # the alarm in the runtime's alarms: the broker's part
        self.want_red = False
        self.lock = threading.Condition()
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        with urllib.request.urlopen(self.url + "api/events") as stream:
            data = ""
            for raw in stream:
                line = raw.decode("utf-8").rstrip("\n")
                if line.startswith("data:"):
                    data += line[5:]
                elif line == "" and data:
                    snapshot = json.loads(data)
                    data = ""
                    footer = snapshot["state"].get("footer")
                    if not footer:
                        continue  # the page is starting
                    red = footer["keys"][4]["colour_value"] == RED
                    active = any(a["id"] == 3 and a["active"] for a in snapshot["alarms"])
                    with self.lock:
                        if active == self.want_red and self.arrived_at is None:
                            self.arrived_at = time.perf_counter()
                        if red == self.want_red and self.red_at is None:
                            self.red_at = time.perf_counter()
                            self.lock.notify_all()

    def expect(self, red):
        with self.lock:
            self.want_red = red
            self.red_at = None
            self.arrived_at = None

    def wait(self, seconds=5):
        with self.lock:
            self.lock.wait_for(lambda: self.red_at is not None, seconds)
            return self.red_at

    def post(self, endpoint, body):
        request = urllib.request.Request(
            self.url + "api/" + endpoint, data=json.dumps(body).encode(), method="POST",
            headers={"Content-Type": "application/json", "Origin": f"http://127.0.0.1:{self.port}"})
        urllib.request.urlopen(request).read()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    folder = tempfile.mkdtemp(prefix="corvane-ten-panels-")
    port = free_port()
    with open(os.path.join(folder, "mosquitto.conf"), "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
    broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", os.path.join(folder, "mosquitto.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    panels = []
    try:
        wait_port(port)
        address = f"mqtt://127.0.0.1:{port}/bench"
        for i in range(count):
            panels.append(Panel(program, address, folder, i, seed=(i == 0)))
        time.sleep(1.5)  # every stream open, every page ticking
        panels[0].post("alarms/clear", {"id": 3})
        for p in panels:
            p.expect(False)
        for p in panels:
            p.wait()
        for r in range(rounds):
            for p in panels:
                p.expect(True)
            start = time.perf_counter()
            panels[0].post("alarms/raise", {"id": 3})
            times = []
            for p in panels:
                at = p.wait()
                times.append(None if at is None else (at - start) * 1000)
            arrivals = [(p.arrived_at - start) * 1000 for p in panels[1:] if p.arrived_at]
            shown = [t for t in times if t is not None] or [float("nan")]
            print(f"round {r + 1}: key 5 red in {sum(t is not None for t in times)} of {count} panels; "
                  f"median {statistics.median(shown):.0f} ms, slowest {max(shown):.0f} ms; "
                  f"the alarm in the other panels' runtime after {min(arrivals):.1f} to "
                  f"{max(arrivals):.1f} ms")
            for p in panels:
                p.expect(False)
            panels[0].post("alarms/clear", {"id": 3})
            for p in panels:
                p.wait()
            time.sleep(0.37)  # the next raise at another place in the tick
        print("resident memory of each panel: " +
              ", ".join(f"{rss_mib(p.process.pid):.1f}" for p in panels) + " MiB")
    finally:
        for p in panels:
            p.stop()
        broker.terminate()
        broker.wait()


if __name__ == "__main__":
    main()
