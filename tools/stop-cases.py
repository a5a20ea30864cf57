#!/usr/bin/env python3
# Stops the real program (build/ProjectTavrel, and the seamed one in build/tests/app where a
# moment must be held) in the cases the soak does not cover, and prints per case how many runs
# held the rule and how long they took to end once signalled. Cases: display (DISPLAY and
# WAYLAND_DISPLAY that never answer or name nothing), pairs (two signals 0, 1 and 20 ms apart
# during a read; timeout's own end), early (stop-at-start.cpp, built with g++), last, link (a
# link at the daily log, a stop in each phase), lock (flock holds the daily log), full (tmpfs
# mounts with 0 to 12 free pages: needs root). Talks only to servers it starts on 127.0.0.1.
# Usage: python3 tools/stop-cases.py WORKTREE [CASE...]      (all cases when none is named)
import glob, http.server, os, signal, socket, subprocess, sys, tempfile, threading, time

root = sys.argv[1]
only = set(sys.argv[2:])
program = os.path.join(root, "build/ProjectTavrel")
seamed = os.path.join(root, "build/tests/app/tavrel_seamed_program")
work = tempfile.mkdtemp(prefix="tavrel-cases.")
N = 5


class Answer(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            length -= len(self.rfile.read(min(length, 1 << 20)))
        body = b"a" * 10000 if "/big" in self.path else b"OK"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = do_PUT = answer

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = "http://127.0.0.1:%d/api/import" % server.server_address[1]


def silent(family=socket.AF_INET, address=None):
    """A listener that never accepts nor answers (a stopped X server, a stalled peer)."""
    s = socket.socket(family, socket.SOCK_STREAM)
    if address is None:
        for port in range(6050, 6100):
            try:
                s.bind(("127.0.0.1", port))
                break
            except OSError:
                continue
    else:
        s.bind(address)
    s.listen(64)
    return s


stall = silent()
stall_url = "http://127.0.0.1:%d/x" % stall.getsockname()[1]

data = os.path.join(work, "export.txt")
with open(data, "wb") as f:
    f.write(b"[\r\n")
    line = b'  { "immatriculation": "AB-123-CD", "marque": "Renault", "km": 42000 },\r\n'
    f.write(line * (300 * 1000 * 1000 // len(line)))
    f.write(b"  {}\r\n]\r\n")

daily_name = time.strftime("Log%Y%m%d.log")
count = [0]
count_lock = threading.Lock()


def env_for(display=None, wayland=None, offscreen=True, seams=None):
    env = dict(os.environ)
    for k in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
        env.pop(k, None)
    if offscreen:
        env["QT_QPA_PLATFORM"] = "offscreen"
    if display:
        env["DISPLAY"] = display
    if wayland:
        env["WAYLAND_DISPLAY"] = wayland
    if seams:
        env["TAVREL_TEST_SEAMS"] = seams
    return env


class Run:
    def __init__(self, args, env=None, exe=None, folder=None, prepare=None):
        with count_lock:
            count[0] += 1
            number = count[0]
        self.dir = folder or os.path.join(work, "run-%d" % number)
        os.makedirs(self.dir, exist_ok=True)
        if prepare:
            prepare(self.dir)
        self.err = open(os.path.join(work, "stderr-%d" % number), "wb+")
        self.start = time.monotonic()
        self.p = subprocess.Popen([exe or program] + args, cwd=self.dir, env=env or env_for(),
                                  stderr=self.err, stdout=subprocess.DEVNULL)
        self.signalled = None

    def results(self):
        try:
            return open(os.path.join(self.dir, "TavrelResults.log"), "rb").read().decode("latin-1")
        except OSError:
            return ""

    def daily(self):
        p = os.path.join(self.dir, daily_name)
        try:
            return open(p, "rb").read().decode("latin-1")
        except OSError:
            return ""

    def stderr(self):
        self.err.flush()
        return open(self.err.name, "rb").read().decode("latin-1")

    def wait_for(self, text, where="results", limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            got = self.results() if where == "results" else self.stderr()
            if text in got:
                return True
            if self.p.poll() is not None:
                return False
            time.sleep(0.005)
        return False

    def kill(self, sig=signal.SIGTERM):
        self.signalled = time.monotonic()
        os.kill(self.p.pid, sig)

    def finish(self, limit=120):
        try:
            self.p.wait(limit)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return None
        self.end = time.monotonic()
        return self.p.returncode

    def to_end(self):
        return self.end - (self.signalled or self.start)


def stop_entries(text):
    return text.count("Something bad happened: stopped by")


def report(name, runs, checks):
    ok = [r for r in runs if checks(r) is True]
    times = sorted(r.to_end() for r in runs if hasattr(r, "end"))
    fmt = lambda t: "%.2f" % t
    print("%-62s %2d of %2d held; time to end (s) min %s max %s" % (
        name, len(ok), len(runs), fmt(times[0]) if times else "-", fmt(times[-1]) if times else "-"))
    for r in runs:
        why = checks(r)
        if why is not True:
            print("    %s: %s | rc=%s | results=%r | stderr=%r" % (
                r.dir, why, r.p.returncode, r.results()[:160], r.stderr()[-300:]))
    sys.stdout.flush()


def parallel(make, n=N):
    runs = []
    threads = []
    lock = threading.Lock()

    def one():
        r = make()
        with lock:
            runs.append(r)
    for _ in range(n):
        t = threading.Thread(target=one)
        t.start()
        threads.append(t)
    for t in threads:
        t.join()
    return runs


def want(case):
    return not only or case in only


# ---- A display that never answers, and a stale Wayland name ----
if want("display"):
    tcp = silent()
    tcp_display = "127.0.0.1:%d" % (tcp.getsockname()[1] - 6000)
    local_no = 9500 + os.getpid() % 400
    local = silent(socket.AF_UNIX, "\0/tmp/.X11-unix/X%d" % local_no)
    wl_silent = os.path.join(work, "wayland-silent")
    wl = silent(socket.AF_UNIX, wl_silent)
    for name, display, wayland in [
            ("DISPLAY over TCP that never answers", tcp_display, None),
            ("DISPLAY :N local that never answers", ":%d" % local_no, None),
            ("stale WAYLAND_DISPLAY (no DISPLAY)", None, os.path.join(work, "wayland-gone")),
            ("WAYLAND_DISPLAY that never answers (no DISPLAY)", None, wl_silent)]:
        def make(display=display, wayland=wayland):
            r = Run([url, "Nightly", "NOFILE"], env_for(display, wayland, offscreen=False))
            r.finish()
            return r

        def check(r):
            if r.p.returncode != 0:
                return "exit %s" % r.p.returncode
            if "running headless" not in r.stderr():
                return "no headless notice"
            if r.results().strip() != "OK":
                return "results file"
            return True
        report("%s: ends headless, exit 0, answer logged" % name, parallel(make), check)

    def make_stop():
        r = Run([url, "Nightly", "NOFILE"], env_for(tcp_display, None, offscreen=False))
        time.sleep(0.5)
        r.kill()
        r.finish()
        return r

    def check_stop(r):
        if r.p.returncode != -signal.SIGTERM:
            return "exit %s" % r.p.returncode
        if not r.results().startswith("Something bad happened: stopped by SIGTERM before"):
            return "results file"
        return True
    report("SIGTERM 0.5 s into a silent DISPLAY's wait", parallel(make_stop), check_stop)


def one_stop_entry(phase):
    def check(r):
        if r.p.returncode != -signal.SIGTERM:
            return "exit %s" % r.p.returncode
        res = r.results()
        if not res.startswith("Something bad happened: stopped by SIGTERM %s the transfer" % phase):
            return "results file"
        if res.count("\r\n") != 1:
            return "results lines"
        if stop_entries(r.daily()) != 1 or not r.daily().endswith(res + "\r\n"):
            return "daily log"
        return True
    return check


# ---- Two signals 0, 1, 20 ms apart during the read, one run at a time ----
def one_stop_entry_any(r):
    """One whole stop entry in both files, naming the signal the run ended by."""
    if r.p.returncode not in (-signal.SIGTERM, -signal.SIGINT):
        return "exit %s" % r.p.returncode
    name = signal.Signals(-r.p.returncode).name
    res = r.results()
    if not res.startswith("Something bad happened: stopped by %s before the transfer" % name):
        return "results file"
    if res.count("\r\n") != 1 or stop_entries(r.daily()) != 1 or not r.daily().endswith(res + "\r\n"):
        return "entries"
    return True


if want("pairs"):
    for gap_ms in (0, 1, 20):
        for second, other in ((signal.SIGINT, True), (signal.SIGTERM, True), (signal.SIGINT, False)):
            runs = []
            for _ in range(10):
                r = Run([url, "Pair", data])
                r.wait_for("Run started")
                time.sleep(0.3)
                at = time.monotonic() + 0.05
                pid = os.fork() if other else -1
                if pid == 0:
                    while time.monotonic() < at + gap_ms / 1000:
                        pass
                    os.kill(r.p.pid, second)
                    os._exit(0)
                while time.monotonic() < at:
                    pass
                r.kill()
                if pid > 0:
                    os.waitpid(pid, 0)
                else:
                    while time.monotonic() < at + gap_ms / 1000:
                        pass
                    os.kill(r.p.pid, second)
                r.finish()
                runs.append(r)
            named = sum(1 for r in runs if r.p.returncode == -signal.SIGINT)
            report("SIGTERM, SIG%s %2d ms later (%s sender): %d ended by SIGINT" % (
                signal.Signals(second).name[3:], gap_ms, "another" if other else "same", named),
                runs, one_stop_entry_any)

if want("pairs"):
    def make_timeout():
        r = Run(["2", program, url, "Timeout", data], exe="timeout")
        r.finish()
        return r

    def check_timeout(r):
        if r.p.returncode != 124:
            return "exit %s" % r.p.returncode
        if not r.results().startswith("Something bad happened: stopped by SIGTERM before"):
            return "results file"
        return True if stop_entries(r.daily()) == 1 else "daily log"
    report("timeout 2 ProjectTavrel ... (its time up during the read)", parallel(make_timeout),
           check_timeout)

# ---- The first instants: with stop-at-start ----
if want("early"):
    helper = os.path.join(work, "stop-at-start")
    subprocess.check_call(["g++", "-O2", "-o", helper, os.path.join(root, "tools/stop-at-start.cpp")])
    for delay_us in (0, 1000, 5000, 20000, 100000):
        logged = 0
        n = 20
        for i in range(n):
            d = os.path.join(work, "early-%d-%d" % (delay_us, i))
            os.makedirs(d)
            subprocess.run([helper, str(delay_us), program, "http://127.0.0.1:1/x", "Nightly", "NOFILE"],
                           cwd=d, env=env_for(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                res = open(os.path.join(d, "TavrelResults.log"), "rb").read().decode()
            except OSError:
                res = ""
            if res.startswith("Something bad happened: stopped by SIGTERM before"):
                logged += 1
        print("SIGTERM %5d us after the exec: %d of %d logged the stop" % (delay_us, logged, n))

# ---- The last instants: the seamed program holds them ----
if want("last"):
    def make_gone():
        r = Run([url, "Late", "NOFILE"], env_for(seams="tick-ms=50 hold-window-gone-ms=3000"),
                exe=seamed)
        r.wait_for("window gone", where="stderr")
        r.kill()
        r.finish()
        return r
    report("SIGTERM once the window has gone (outcome logged)", parallel(make_gone),
           one_stop_entry("after"))

    def make_closed():
        r = Run([url, "Late", "NOFILE"], env_for(seams="tick-ms=50 hold-stops-closed-ms=3000"),
                exe=seamed)
        r.wait_for("stops closed", where="stderr")
        r.kill()
        r.finish()
        return r

    def check_closed(r):
        if r.p.returncode != -signal.SIGTERM:
            return "exit %s" % r.p.returncode
        if r.results() != "OK\r\n" or stop_entries(r.daily()) != 0:
            return "entries"
        return True
    report("SIGTERM once nothing more is written (outcome stands)", parallel(make_closed),
           check_closed)

# ---- A link at the daily log's name, a stop in each phase ----
if want("link"):
    def linked(d):
        target = d + "-target"
        open(target, "w").close()
        os.symlink(target, os.path.join(d, daily_name))

    def check_link(phase):
        def check(r):
            if r.p.returncode != -signal.SIGTERM:
                return "exit %s" % r.p.returncode
            lines = r.results().split("\r\n")
            stop = [i for i, l in enumerate(lines) if "stopped by" in l]
            if len(stop) != 1:
                return "%d stop lines" % len(stop)
            if not lines[stop[0]].startswith("Something bad happened: stopped by SIGTERM %s the transfer" % phase):
                return "phase"
            if not lines[stop[0] + 1].startswith("Not in the daily log: "):
                return "no line saying why"
            # After the transfer the run's outcome, in no other file, stays ahead of the stop.
            if (stop[0] > 0) != (phase == "after"):
                return "the outcome before the stop"
            if os.path.getsize(r.dir + "-target") != 0:
                return "the link's target was written"
            return True
        return check

    def before():
        r = Run([url, "Link", data], prepare=linked)
        r.wait_for("Run started")
        time.sleep(0.3)
        r.kill()
        r.finish()
        return r

    def during():
        r = Run([stall_url, "Link", "NOFILE"], prepare=linked)
        r.wait_for("Transfer started")
        time.sleep(0.3)
        r.kill()
        r.finish()
        return r

    def after():
        r = Run([url, "Link", "NOFILE"], env_for(seams="tick-ms=50 hold-window-gone-ms=3000"),
                exe=seamed, prepare=linked)
        r.wait_for("window gone", where="stderr")
        r.kill()
        r.finish()
        return r
    report("link at the daily log, SIGTERM during the read", parallel(before), check_link("before"))
    report("link at the daily log, SIGTERM during the transfer", parallel(during), check_link("during"))
    report("link at the daily log, SIGTERM after the transfer", parallel(after), check_link("after"))

# ---- Another process holds the daily log's lock ----
if want("lock"):
    holders = []

    def held(d):
        path = os.path.join(d, daily_name)
        open(path, "w").close()
        holders.append(subprocess.Popen(["flock", "-x", path, "sleep", "300"]))
        time.sleep(0.2)

    def in_read():
        r = Run([url, "Lock", data], prepare=held)
        r.wait_for("Run started")
        time.sleep(0.3)
        r.kill()
        r.finish()
        return r

    def in_answer_wait():
        r = Run([url, "Lock", "NOFILE"], prepare=held)
        r.wait_for("Transfer started")
        time.sleep(2)  # the answer's entry is now waiting for the lock
        r.kill()
        r.finish()
        return r

    def check_lock(r):
        if r.p.returncode != -signal.SIGTERM:
            return "exit %s" % r.p.returncode
        if r.to_end() > 1.0:
            return "took %.2f s" % r.to_end()
        if "stopped by SIGTERM" not in r.results() or "stopped by SIGTERM" not in r.daily():
            return "entries"
        return True
    report("lock held by another process, SIGTERM during the read", parallel(in_read), check_lock)
    rs = parallel(in_answer_wait)
    report("lock held, SIGTERM while the answer's entry waits for it", rs, check_lock)
    for r in rs[:1]:
        print("    e.g. results file: %r" % r.results())
        print("    e.g. daily log bodies: %r" % [b.strip()[:90] for b in r.daily().split("-" * 61)[1:]])
    for h in holders:
        h.kill()
        h.wait()

# ---- A full file system: a tmpfs with N free pages ----
if want("full"):
    def make_full(free_pages):
        d = os.path.join(work, "full-%d" % free_pages)
        os.makedirs(d)
        subprocess.check_call(["mount", "-t", "tmpfs", "-o", "size=%dk" % (4 * 32), "tmpfs", d])
        # tmpfs counts whole pages: the answer (10000 bytes) takes 3 of them.
        filler = os.path.join(d, "filler")
        with open(filler, "wb") as f:
            f.write(b"x" * 4096 * (32 - free_pages))
        r = Run([url.replace("/api/import", "/big"), "Full", "NOFILE"], folder=d)
        r.finish()
        r.free = free_pages
        return r
    runs = []
    threads = []
    for pages in range(0, 13):
        t = threading.Thread(target=lambda p=pages: runs.append(make_full(p)))
        t.start()
        threads.append(t)
    for t in threads:
        t.join()
    runs.sort(key=lambda r: r.free)
    for r in runs:
        daily = r.daily()
        bodies = [b for b in daily.split("-" * 61 + "\r\n")[1:]]
        last = bodies[-1].split("\r\n")[0][:70] if bodies else "(no entry)"
        res = r.results()
        print("free %2d pages: exit %s; daily log %d entries, last %-72r results %r" % (
            r.free, r.p.returncode, len(bodies), last, (res[:60] + ("..." if len(res) > 60 else ""))))
        if r.p.returncode != 0 and last.startswith("aaaa"):
            print("    ^ a failed run whose daily log ends with the answer alone")
        subprocess.call(["umount", r.dir])

server.shutdown()
print("work folder:", work)
