#!/usr/bin/env python3
"""Runs the program with stand-ins for its moments (tavrel_seamed_program) through the cases of
work nested in an Upload, against a loopback server of its own, and prints for each what the
exit status, the logs and the server show.

    python3 tools/nested-cases.py build/tests/app/tavrel_seamed_program [--display]

--display runs the program on the display of DISPLAY (real boxes) instead of headless. A check
by hand, not part of the suite (tests/app/StopMomentsTest.cpp holds the same cases).
"""
import http.server
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

requests = []
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        kind = "upload" if "multipart" in self.headers.get("Content-Type", "") else "JSON post"
        with lock:
            requests.append(f"{kind} of {length} bytes at {time.monotonic():.2f}")
        if self.path == "/hold":
            time.sleep(30)
        body = b"answer OK"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST

    def log_message(self, *args):
        pass


def run_case(program, port, name, seams, path, signal_after_reading_ms, display):
    with lock:
        requests.clear()
    folder = tempfile.mkdtemp(prefix="tavrel-nested-")
    data = os.path.join(folder, "export.txt")
    with open(data, "wb") as f:
        f.truncate(16 << 20)
    env = dict(os.environ, TAVREL_TEST_SEAMS=seams)
    if display:
        env.pop("QT_QPA_PLATFORM", None)
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    started = time.monotonic()
    process = subprocess.Popen([program, f"http://127.0.0.1:{port}{path}", "Nightly", data],
                               cwd=folder, env=env, stderr=subprocess.PIPE)
    said = b""
    moment = None
    if signal_after_reading_ms is not None:
        while b"upload 1 reading" not in said and process.poll() is None:
            said += os.read(process.stderr.fileno(), 4096)
        if signal_after_reading_ms == "held":
            while not requests and time.monotonic() - started < 20:
                time.sleep(0.01)
        else:
            time.sleep(signal_after_reading_ms / 1000)
        moment = time.monotonic()
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
        status = process.returncode
    except subprocess.TimeoutExpired:
        status = "still running after 20 s (killed)"
        process.kill()
        process.wait()
    ended = time.monotonic()
    time.sleep(0.5)  # anything sent late
    results = open(os.path.join(folder, "TavrelResults.log"), "rb").read().decode(
        errors="replace") if os.path.exists(os.path.join(folder, "TavrelResults.log")) else "-"
    daily = [n for n in os.listdir(folder) if n.startswith("Log")]
    log = open(os.path.join(folder, daily[0]), "rb").read().decode(errors="replace") if daily else ""
    if isinstance(status, int) and status < 0:
        status = f"by {signal.Signals(-status).name}"
    print(f"== {name}")
    print(f"   exit: {status}" + (f", {ended - moment:.2f} s after the signal" if moment else ""))
    print(f"   stop entries in the daily log: {log.count('stopped by')}")
    print(f"   results file: {results.strip()}")
    with lock:
        for r in requests:
            print(f"   server: {r} (start at {started:.2f}, end at {ended:.2f})")
        if not requests:
            print("   server: nothing")


def main():
    program = os.path.abspath(sys.argv[1])
    display = "--display" in sys.argv
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    cases = [
        ("a close from outside during an Upload, before the transfer",
         "tick-ms=1000 upload-at-tick=0 in-upload=close", "/ok", None),
        ("the 15th tick during an Upload", "tick-ms=100 upload-at-tick=12", "/ok", None),
        ("End program in a dialog nested in an Upload",
         "tick-ms=1000 upload-at-tick=0 in-upload=json", "/ok", None),
        ("SIGTERM with the 5th tick's post nested in an Upload", "tick-ms=100 upload-at-tick=1",
         "/hold", "held"),
        ("SIGTERM during two nested Uploads", "tick-ms=1000 upload-at-tick=0 in-upload=upload",
         "/ok", 400),
    ]
    for name, seams, path, signal_at in cases:
        if display and "in-upload=json" in seams:
            continue  # the error dialog waits for a person's click there
        run_case(program, port, name, seams, path, signal_at, display)
    server.shutdown()


if __name__ == "__main__":
    main()
