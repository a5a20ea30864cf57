#!/usr/bin/env python3
# What an operator reads after a run, for about forty mistakes and faults: runs the seamed program
# (the program with a fast schedule and, for the TLS cases, a CA file of the test's own) once with
# standard error as cron gives it (a file), once as the systemd journal's stream (JOURNAL_STREAM
# names it) and once on a terminal (a pseudo-terminal), with no display, and prints per case what
# standard error said in each, what the results file and the daily log hold, and the exit code.
# Every server is started here, on 127.0.0.1: a plain HTTP one, TLS ones with a CA of their own,
# tinyproxy asking for credentials, a closed port.
# Usage: python3 tools/outcome-cases.py SEAMED_PROGRAM [--json OUT] [--markdown] [CASE...]
import argparse, datetime, fcntl, http.server, json, os, pty, re, resource, select, shutil, signal
import socket, ssl, subprocess, sys, tempfile, threading, time
from concurrent.futures import ThreadPoolExecutor

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("--json")
parser.add_argument("--markdown", action="store_true")
parser.add_argument("--jobs", type=int, default=6)
parser.add_argument("only", nargs="*")
options = parser.parse_intermixed_args()
program = os.path.abspath(options.program)
work = tempfile.mkdtemp(prefix="tavrel-outcomes.")
secret = "S3cr3tPW"
daily_name = time.strftime("Log%Y%m%d.log")
released = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        while length > 0:
            got = self.rfile.read(min(length, 1 << 16))
            if not got:
                break
            length -= len(got)

    def answer(self):
        path = self.path.split("?")[0]
        if path == "/reset":
            # Takes part of the body and breaks the connection: the server has part of it.
            self.rfile.read(4096)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\0\0\0\0\0\0\0")
            self.connection.close()
            self.rfile = self.wfile = open(os.devnull, "rb+")
            self.close_connection = True
            return
        self.read_body()
        if path == "/hold":
            released.wait(120)
            return self.send(200, b"late")
        if path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"Impor")
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if path == "/loop":
            return self.send(302, b"", [("Location", "/loop")])
        answers = {
            "/ok": (200, b"OK: 12 rows imported", []),
            "/erreur": (200, b"Erreur: site 7 inconnu<br>voir la console d'administration", []),
            "/s401": (401, b"token expired for site 7", [("WWW-Authenticate", 'Basic realm="sync"')]),
            "/s403": (403, b"site 7 is closed for synchronisation", []),
            "/s404": (404, b"<html><body><h1>Not Found</h1>\n<p>no route /sync</p></body></html>", []),
            "/s500": (500, b"Traceback (most recent call last):\n  File \"sync.py\", line 3", []),
            "/s503": (503, b"maintenance until 03:30", [("Retry-After", "120")]),
            "/import": (200, b'{"imported": 2}', []),
            "/import201": (201, b'{"created": 2}', []),
            "/import503": (503, b"maintenance until 03:30", [("Retry-After", "120")]),
        }
        code, body, headers = answers.get(path, (404, b"unknown test path", []))
        self.send(code, body, headers)

    do_GET = do_POST = answer

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that went away (a stopped run) is no news here


def serve(context=None):
    server = Server(("127.0.0.1", 0), Handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def run_quiet(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_pki():
    pki = os.path.join(work, "pki")
    os.makedirs(pki)
    for ca in ("ca", "other-ca"):
        name = "Tavrel Test CA" if ca == "ca" else "Somebody Else's CA"
        run_quiet("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                  "-nodes", "-keyout", f"{pki}/{ca}.key", "-out", f"{pki}/{ca}.pem", "-days", "30",
                  "-subj", f"/CN={name}")
    ext = os.path.join(pki, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    wrong = os.path.join(pki, "wrong.cnf")
    with open(wrong, "w") as f:
        f.write("subjectAltName=DNS:sync.example.com\nbasicConstraints=CA:FALSE\n")
    leaves = {}
    for leaf, ca, days, config in (("good", "ca", 30, ext), ("expired", "ca", None, ext),
                                   ("untrusted", "other-ca", 30, ext), ("wrong", "ca", 30, wrong)):
        run_quiet("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", f"{pki}/{leaf}.key", "-out", f"{pki}/{leaf}.csr", "-subj",
                  "/CN=tavrel test server")
        dates = ["-days", str(days)] if days else []
        if days is None:
            # Valid for one day, ending yesterday: openssl ca takes explicit dates.
            end = datetime.datetime.utcnow() - datetime.timedelta(days=1)
            start = end - datetime.timedelta(days=1)
            db = os.path.join(pki, "db")
            os.makedirs(db, exist_ok=True)
            open(os.path.join(db, "index.txt"), "w").close()
            with open(os.path.join(pki, "ca.cnf"), "w") as f:
                f.write(f"[ca]\ndefault_ca=d\n[d]\ndatabase={db}/index.txt\nnew_certs_dir={db}\n"
                        f"serial={db}/serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n")
            with open(os.path.join(db, "serial"), "w") as f:
                f.write("1000\n")
            run_quiet("openssl", "ca", "-batch", "-config", f"{pki}/ca.cnf", "-cert", f"{pki}/ca.pem",
                      "-keyfile", f"{pki}/ca.key", "-in", f"{pki}/{leaf}.csr", "-out",
                      f"{pki}/{leaf}.pem", "-startdate", start.strftime("%Y%m%d%H%M%SZ"),
                      "-enddate", end.strftime("%Y%m%d%H%M%SZ"), "-extfile", config, "-notext")
        else:
            run_quiet("openssl", "x509", "-req", "-in", f"{pki}/{leaf}.csr", "-CA", f"{pki}/{ca}.pem",
                      "-CAkey", f"{pki}/{ca}.key", "-CAcreateserial", "-out", f"{pki}/{leaf}.pem",
                      *dates, "-extfile", config)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{pki}/{leaf}.pem", f"{pki}/{leaf}.key")
        leaves[leaf] = serve(context)
    return os.path.join(pki, "ca.pem"), leaves


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_tinyproxy():
    if shutil.which("tinyproxy") is None:
        return None
    port = closed_port()
    conf = os.path.join(work, "tinyproxy.conf")
    with open(conf, "w") as f:
        f.write(f"Port {port}\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                f"BasicAuth proxyuser proxypass\nMaxClients 50\nLogLevel Critical\n")
    process = subprocess.Popen(["tinyproxy", "-d", "-c", conf], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return process, port
        except OSError:
            time.sleep(0.05)
    return process, port


plain = serve()
ca_file, tls = make_pki()
closed = closed_port()
proxy = start_tinyproxy()


def url(path, port=plain, scheme="http"):
    return f"{scheme}://bob:{secret}@127.0.0.1:{port}{path}"


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


json_text = b'{\r\n  "rows": [1, 2]\r\n}\r\n'


def with_data(folder):
    return write(folder, "data.txt", json_text)


def large_data(folder):
    return write(folder, "data.txt", b"[" + b'{"row": 1},\r\n' * 400000 + b"{}]\r\n")


# name, what, arguments (a function of the run's folder), and how the run is prepared or driven.
CASES = []


def case(name, what, arguments, seams="tick-ms=100", env=None, prepare=None, drive=None,
         limit=None, memory=None, threads=None):
    CASES.append(dict(name=name, what=what, arguments=arguments, seams=seams, env=env or {},
                      prepare=prepare, drive=drive, limit=limit, memory=memory, threads=threads))


big_file = []


def big_data(folder):
    """One 700 MB data file (sparse: zeros that take no room) for every run that needs it."""
    if not big_file:
        path = os.path.join(work, "big.txt")
        with open(path, "wb") as f:
            f.truncate(700 * 1024 * 1024)
        big_file.append(path)
    return big_file[0]


def log_dir(folder):
    os.mkdir(os.path.join(folder, daily_name))


def copy_dir(folder):
    os.mkdir(os.path.join(folder, "data.json"))


def old_results(folder):
    write(folder, "TavrelResults.log", b"OK: 12 rows imported (last night's answer)\r\n")


def sigterm_when(text):
    def drive(process, folder):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None:
            try:
                if text in open(os.path.join(folder, "TavrelResults.log"), "rb").read().decode(
                        "utf-8", "replace"):
                    break
            except OSError:
                pass
            time.sleep(0.02)
        process.send_signal(signal.SIGTERM)
    return drive


def signal_after(seconds, number):
    def drive(process, folder):
        time.sleep(seconds)
        process.send_signal(number)
    return drive


def append_after(seconds):
    """Another program appends to the data file while the run reads it."""
    def drive(process, folder):
        time.sleep(seconds)
        with open(os.path.join(folder, "data.txt"), "ab") as f:
            f.write(b'{"row": 2}\r\n')
    return drive


def unused_user():
    """A user id nobody has: RLIMIT_NPROC counts every process of the user, and root has none."""
    import pwd
    uid = 61000
    while True:
        try:
            pwd.getpwuid(uid)
            uid += 1
        except KeyError:
            return uid


def hold_lock(folder):
    path = os.path.join(folder, daily_name)
    handle = open(path, "ab")
    fcntl.flock(handle, fcntl.LOCK_EX)
    # Held by this tool until it ends.
    LOCKS.append(handle)


LOCKS = []
nofile = lambda path, port=plain, scheme="http": lambda d: [url(path, port, scheme), "Nightly", "NOFILE"]
post = lambda path, port=plain, scheme="http": lambda d: [url(path, port, scheme), "Nightly", with_data(d)]
ca = f"tick-ms=100 ca-file={ca_file}"

case("ok-get", "notification answered 200 OK", nofile("/ok"))
case("ok-post", "JSON post answered 200 OK", post("/import"))
case("erreur", "notification answered 200 with Erreur", nofile("/erreur"))
case("get-401", "notification answered 401", nofile("/s401"))
case("get-403", "notification answered 403", nofile("/s403"))
case("get-404", "notification answered 404 (an HTML page)", nofile("/s404"))
case("get-500", "notification answered 500", nofile("/s500"))
case("get-503", "notification answered 503 with Retry-After: 120", nofile("/s503"))
case("post-201", "JSON post answered 201", post("/import201"))
case("post-503", "JSON post answered 503 with Retry-After: 120", post("/import503"))
case("get-closed", "notification to a closed port", nofile("/x", closed))
case("post-closed", "JSON post to a closed port", post("/x", closed))
case("no-scheme", "URL without a scheme (notification)",
     lambda d: [f"127.0.0.1:{plain}/ok", "Nightly", "NOFILE"])
case("no-scheme-post", "URL without a scheme (JSON post)",
     lambda d: [f"127.0.0.1:{plain}/import", "Nightly", with_data(d)])
case("space", "URL with a space", lambda d: [f"http://127.0.0.1:{plain}/sync site", "Nightly", "NOFILE"])
case("bad-port", "URL with port 99999", lambda d: ["http://127.0.0.1:99999/sync", "Nightly", "NOFILE"])
case("letter-port", "URL with a letter in its port",
     lambda d: ["http://127.0.0.1:80a/sync", "Nightly", "NOFILE"])
case("https-plain", "https to a plain HTTP port", post("/import", plain, "https"))
case("tls-expired", "https, the server's certificate expired yesterday",
     post("/import", tls["expired"], "https"), seams=ca)
case("tls-untrusted", "https, a certificate from a CA the system does not trust",
     post("/import", tls["untrusted"], "https"))
case("tls-wrong-host", "https, a certificate for another host name",
     post("/import", tls["wrong"], "https"), seams=ca)
case("tls-ok", "https with a trusted certificate, answered 200", post("/import", tls["good"], "https"),
     seams=ca)
case("proxy-down-get", "notification through http_proxy naming a closed port", nofile("/ok"),
     env={"http_proxy": f"http://127.0.0.1:{closed}"})
case("proxy-down-post", "JSON post through http_proxy naming a closed port", post("/import"),
     env={"http_proxy": f"http://127.0.0.1:{closed}"})
if proxy:
    case("proxy-407-get", "notification through a proxy that asks for credentials (407)", nofile("/ok"),
         env={"http_proxy": f"http://127.0.0.1:{proxy[1]}"})
    case("proxy-407-post", "JSON post through a proxy that asks for credentials (407)", post("/import"),
         env={"http_proxy": f"http://127.0.0.1:{proxy[1]}"})
    case("proxy-407-https", "https JSON post through a proxy that refuses CONNECT (407)",
         post("/import", tls["good"], "https"), seams=ca,
         env={"https_proxy": f"http://127.0.0.1:{proxy[1]}"})
case("missing-file", "data file argument names no file",
     lambda d: [url("/import"), "Nightly", os.path.join(d, "absent.txt")])
case("nofle", "NOFLE for NOFILE", lambda d: [url("/ok"), "Nightly", "NOFLE"])
case("no-arguments", "no argument at all", lambda d: [])
case("two-arguments", "two arguments", lambda d: [url("/ok"), "Nightly"])
case("folder", "data file argument names a folder", lambda d: [url("/import"), "Nightly", d])
case("copy-fails", "one-line copy cannot be written (a folder at data.json)", post("/import"),
     prepare=copy_dir)
case("log-fails-post", "daily log cannot be written (a folder at its name), JSON post answered 200",
     post("/import"), prepare=log_dir)
case("log-fails-get", "daily log cannot be written, notification answered 200", nofile("/ok"),
     prepare=log_dir)
case("copy-and-log-fail", "copy and daily log both fail", post("/import"),
     prepare=lambda d: (copy_dir(d), log_dir(d)))
case("cut", "JSON post whose answer is cut in its body", post("/cut"))
case("reset", "JSON post whose connection is reset during the send (5 MB body)",
     lambda d: [url("/reset"), "Nightly", large_data(d)])
case("loop", "notification redirected for ever", nofile("/loop"))
case("stop-before", "SIGTERM before the transfer", nofile("/ok"), seams="tick-ms=1000",
     drive=signal_after(1.5, signal.SIGTERM))
case("stop-during", "SIGTERM while the server holds its answer", post("/hold"),
     drive=sigterm_when("Transfer started"))
case("stop-after", "SIGTERM after the outcome (during the countdown)", nofile("/ok"),
     seams="tick-ms=200", drive=sigterm_when("OK: 12"))
case("kill-early", "SIGKILL 1 s after start; last night's answer in the results file", nofile("/ok"),
     seams="tick-ms=1000", prepare=old_results, drive=signal_after(1.0, signal.SIGKILL))
case("lock", "daily log locked by another program (30 s wait)", nofile("/ok"), prepare=hold_lock,
     limit=60)
case("memory", "JSON post of a 700 MB file with 600 MB of address space",
     lambda d: [url("/import"), "Nightly", big_data(d)], memory=600 * 1024 * 1024)
case("latin1-url", "URL typed in a Latin-1 terminal (a byte 0xE9 that is not UTF-8)",
     lambda d: [url("/caf").encode() + b"\xe9", "Nightly", "NOFILE"])
case("changed", "data file appended to while it is read (slow reads)",
     lambda d: [url("/import"), "Nightly", large_data(d)], seams="tick-ms=100 read-piece-ms=400",
     drive=append_after(2.0))
if os.geteuid() == 0:
    case("threads", "no thread can be started (RLIMIT_NPROC 1, a user of its own)", post("/import"),
         threads=unused_user())


def environment(extra, seams):
    env = dict(os.environ)
    for name in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "JOURNAL_STREAM", "http_proxy",
                 "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy",
                 "NO_PROXY", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    env["TAVREL_TEST_SEAMS"] = seams
    env.update(extra)
    return env


def entries(text):
    """The daily log's entries as (title, body), stamps left out."""
    found = re.findall(r"[^\r\n]* -{26}\r\n([^\r\n]*)\r\n-{61}\r\n(.*?)\r\n\r\n", text, re.S)
    return [body for _, body in found]


def read(path):
    try:
        return open(path, "rb").read().decode("utf-8", "replace")
    except OSError:
        return None


def one_run(c, mode):
    folder = os.path.join(work, f"{c['name']}-{mode}")
    os.makedirs(folder)
    if c["prepare"]:
        c["prepare"](folder)
    env = environment(c["env"], c["seams"])
    master = None
    if mode == "terminal":
        master, slave = pty.openpty()
        stderr = slave
    elif mode == "journal":
        reader, stderr = os.pipe()
        status = os.fstat(stderr)
        env["JOURNAL_STREAM"] = f"{status.st_dev}:{status.st_ino}"
    else:
        stderr = open(os.path.join(folder, "..", f"{c['name']}-{mode}.stderr"), "wb+")
    limit = c["memory"]
    user = c["threads"]
    arguments = c["arguments"](folder)
    if user:
        # Its user must reach the folder and write in it.
        os.chmod(work, 0o711)
        os.chown(folder, user, user)

    def limits():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        if user:
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
            os.setgid(user)
            os.setuid(user)
    process = subprocess.Popen([program] + arguments, cwd=folder, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                               preexec_fn=limits if limit or user else None)
    collected = bytearray()
    if mode != "cron":
        os.close(stderr)
        source = master if mode == "terminal" else reader

        def pump():
            while True:
                try:
                    chunk = os.read(source, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                collected.extend(chunk)
        pumping = threading.Thread(target=pump, daemon=True)
        pumping.start()
    if c["drive"]:
        c["drive"](process, folder)
    try:
        code = process.wait(c["limit"] or 40)
    except subprocess.TimeoutExpired:
        process.kill()
        code = "still running after %ss" % (c["limit"] or 40)
        process.wait()
    if mode == "cron":
        stderr.seek(0)
        text = stderr.read()
    else:
        if mode == "terminal":
            time.sleep(0.1)
            os.close(master)
        pumping.join(2)
        text = bytes(collected)
    if isinstance(code, int) and code < 0:
        code = "by %s" % signal.Signals(-code).name
    results = read(os.path.join(folder, "TavrelResults.log"))
    daily = read(os.path.join(folder, daily_name)) if os.path.isfile(
        os.path.join(folder, daily_name)) else None
    return dict(stderr=text.decode("utf-8", "replace").replace("\r\n", "\n"), exit=code,
                results=results, daily=None if daily is None else entries(daily))


cases = [c for c in CASES if not options.only or c["name"] in options.only]
report = {}
with ThreadPoolExecutor(options.jobs) as pool:
    futures = {(c["name"], mode): pool.submit(one_run, c, mode)
               for c in cases for mode in ("cron", "journal", "terminal")}
    for c in cases:
        report[c["name"]] = dict(what=c["what"],
                                 **{mode: futures[(c["name"], mode)].result()
                                    for mode in ("cron", "journal", "terminal")})
released.set()
if proxy:
    proxy[0].terminate()

for name, r in report.items():
    for mode in ("cron", "journal", "terminal"):
        if secret in json.dumps(r[mode]):
            print(f"!! {name} ({mode}): the password shows", file=sys.stderr)

if options.json:
    with open(options.json, "w") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)


def cell(text):
    if text is None:
        return "(no file)"
    if text == "":
        return "(empty)"
    text = text.strip("\r\n").replace("\r\n", "\n")
    return "`" + text.replace("|", "\\|").replace("`", "'").replace("\n", "` ⏎ `") + "`"


for name, r in report.items():
    cron, journal, terminal = r["cron"], r["journal"], r["terminal"]
    if options.markdown:
        print(f"| {name}: {r['what']} | {cell(cron['stderr'])} | {cell(journal['stderr'])} | "
              f"{cell(terminal['stderr'])} | {cell(cron['results'])} | "
              f"{cell(None if cron['daily'] is None else ' ⏎ '.join(cron['daily']))} | {cron['exit']} |")
        continue
    print(f"== {name}: {r['what']}")
    print(f"   exit: cron {cron['exit']}, journal {journal['exit']}, terminal {terminal['exit']}")
    for mode in ("cron", "journal", "terminal"):
        print(f"   stderr ({mode}):")
        for line in r[mode]["stderr"].splitlines() or ["(nothing)"]:
            print(f"      {line}")
    print(f"   results file: {cron['results']!r}")
    print(f"   daily log: {cron['daily']!r}")
shutil.rmtree(work, ignore_errors=True)
