#!/usr/bin/env python3
"""The real program as an operator meets it, against loopback servers of this script's own;
prints Markdown tables. Not part of the test suite: the suite's tests check the same with the
client, this shows what the program itself exits with and logs.

  cut      answers cut inside the status line, the headers, a chunk size and the body, direct,
           through a proxy that relays the answer's bytes as they come, and through tinyproxy;
           a notification (NOFILE) and a JSON post each
  connect  https through a proxy that answers CONNECT after 5 s (and after 40 s), the program
           and curl beside it; needs root, for a mount namespace in which the test certificate
           joins the system's bundle, which the program trusts alone
  forms    each form of a proxy setting, and what standard error and both logs show

Usage: tools/answer-checks.py build/ProjectTavrel {cut,connect,forms}
"""
import concurrent.futures
import datetime
import os
import re
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = os.path.abspath(sys.argv[1])
WHAT = sys.argv[2]
SECRET = "Pr0xySecr3t"


def listen():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    return s, s.getsockname()[1]


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    m = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", head)
    length = int(m.group(1)) if m else 0
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def serve(sock, handler, tls=None):
    def loop():
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=handler_wrap, args=(conn,), daemon=True).start()

    def handler_wrap(conn):
        try:
            if tls is not None:
                conn = tls.wrap_socket(conn, server_side=True)
            handler(conn)
        except Exception:
            pass
        finally:
            try:
                conn.close()
            except Exception:
                pass

    threading.Thread(target=loop, daemon=True).start()


def cutting_server(reply):
    """Answers every request with `reply` and closes (in order: FIN, no reset)."""
    sock, port = listen()

    def handle(conn):
        read_request(conn)
        conn.sendall(reply)
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        time.sleep(0.5)

    serve(sock, handle)
    return port


def pipe(a, b):
    socks = [a, b]
    while True:
        r, _, _ = select.select(socks, [], [], 60)
        if not r:
            return
        for s in r:
            data = s.recv(65536)
            if not data:
                other = b if s is a else a
                try:
                    other.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                # Drain the other way until it closes too.
                while True:
                    rest = other.recv(65536)
                    if not rest:
                        return
                    s.sendall(rest)
            (b if s is a else a).sendall(data)


def relay_proxy(connect_delay=0.0):
    """A proxy that relays bytes as they come: plain requests forwarded to the origin, CONNECT
    answered after `connect_delay` seconds, then tunnelled. The answer is never parsed, so a
    cut reaches the client as it was."""
    sock, port = listen()

    def handle(conn):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return
            data += chunk
        line = data.split(b"\r\n", 1)[0].decode()
        method, target, _ = line.split(" ", 2)
        if method == "CONNECT":
            host, p = target.rsplit(":", 1)
            time.sleep(connect_delay)
            upstream = socket.create_connection((host, int(p)))
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            pipe(conn, upstream)
            return
        m = re.match(r"http://([^/:]+):(\d+)", target)
        upstream = socket.create_connection((m.group(1), int(m.group(2))))
        upstream.sendall(data)
        pipe(conn, upstream)

    serve(sock, handle)
    return port


def start_tinyproxy(workdir):
    s, port = listen()
    s.close()
    conf = os.path.join(workdir, "tinyproxy.conf")
    with open(conf, "w") as f:
        f.write(f"Port {port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Critical\n")
    proc = subprocess.Popen(["tinyproxy", "-d", "-c", conf])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.05)
    return proc, port


def run_program(args, env_extra, wrapper=()):
    work = tempfile.mkdtemp(prefix="tavrel-check-")
    data = os.path.join(work, "data.txt")
    with open(data, "w") as f:
        f.write('{\r\n"a": 1\r\n}\r\n')
    args = [data if a == "DATA" else a for a in args]
    env = {k: v for k, v in os.environ.items()
           if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
    env["QT_QPA_PLATFORM"] = "offscreen"
    env.update(env_extra)
    started = time.monotonic()
    p = subprocess.run(list(wrapper) + [PROGRAM] + args, cwd=work, env=env,
                       capture_output=True, timeout=120)
    elapsed = time.monotonic() - started
    daily = os.path.join(work, "Log" + datetime.date.today().strftime("%Y%m%d") + ".log")

    def read(path):
        try:
            with open(path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    out = {"rc": p.returncode, "stderr": p.stderr.decode("utf-8", "replace"),
           "daily": read(daily), "results": read(os.path.join(work, "TavrelResults.log")),
           "secs": elapsed}
    shutil.rmtree(work)
    return out


def failure_line(text):
    for line in text.splitlines():
        if "Something bad happened" in line or line.startswith("Results:"):
            return line.strip()
    return text.strip().replace("\r\n", " / ")[:200]


def md(s):
    return "`" + s.replace("|", "\\|").replace("`", "'") + "`" if s else "(empty)"


def cut_table():
    cuts = [
        ("inside the status line", b"HTTP/1.1 20"),
        ("inside the headers", b"HTTP/1.1 200 OK\r\nSer"),
        ("inside a chunk size", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n1"),
        ("inside the body", b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"),
        ("(control: whole answer)", b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nstored"),
    ]
    workdir = tempfile.mkdtemp()
    tiny, tiny_port = start_tinyproxy(workdir)
    relay = relay_proxy()
    routes = [("direct", None), ("relaying proxy", relay), ("tinyproxy", tiny_port)]
    jobs = []
    for cut_name, reply in cuts:
        port = cutting_server(reply)
        for route, proxy in routes:
            for transfer, last in (("notification", "NOFILE"), ("JSON post", "DATA")):
                env = {"http_proxy": f"http://127.0.0.1:{proxy}"} if proxy else {}
                jobs.append((cut_name, route, transfer,
                             [f"http://127.0.0.1:{port}/import", "Nightly", last], env))
    print("| cut | route | transfer | exit | daily log's failure line |")
    print("|---|---|---|---|---|")
    with concurrent.futures.ThreadPoolExecutor(max_workers=10) as pool:
        results = list(pool.map(lambda j: run_program(j[3], j[4]), jobs))
    for (cut_name, route, transfer, _, _), r in zip(jobs, results):
        line = failure_line(r["daily"]) if r["rc"] else "(answer logged: " + r["results"].strip() + ")"
        print(f"| {cut_name} | {route} | {transfer} | {r['rc']} | {md(line)} |")
    tiny.terminate()
    tiny.wait()
    shutil.rmtree(workdir)


def connect_table():
    work = tempfile.mkdtemp()
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    sock, port = listen()
    seen = []

    def handle(conn):
        req = read_request(conn)
        seen.append(req.split(b"\r\n", 1)[0].decode())
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nImport OK")

    serve(sock, handle, tls)
    # The program trusts the system's bundle only: the test certificate joins it in a mount
    # namespace of the run's own, nothing else on the machine sees it.
    bundle = os.path.join(work, "bundle.crt")
    with open(bundle, "w") as f:
        f.write(open("/etc/ssl/certs/ca-certificates.crt").read() + open(cert).read())
    wrapper = ("unshare", "-m", "sh", "-c",
               f"mount --bind {bundle} /etc/ssl/certs/ca-certificates.crt && exec \"$0\" \"$@\"")
    print("| proxy's CONNECT delay | who | transfer | exit | time | results file / failure |")
    print("|---|---|---|---|---|---|")
    for delay in (5.0, 40.0):
        proxy = relay_proxy(delay)
        env = {"https_proxy": f"http://127.0.0.1:{proxy}"}
        url = f"https://127.0.0.1:{port}/import"
        for transfer, last in (("notification", "NOFILE"), ("JSON post", "DATA")):
            r = run_program([url, "Nightly", last], env, wrapper)
            what = r["results"].strip() if r["rc"] == 0 else failure_line(r["daily"])
            print(f"| {delay:.0f} s | program | {transfer} | {r['rc']} | {r['secs']:.1f} s | {md(what)} |")
        for limit in ([], ["--connect-timeout", "3"]) if delay == 5.0 else ():
            t = time.monotonic()
            c = subprocess.run(["curl", "-sS", "--cacert", cert] + limit +
                               ["-x", f"http://127.0.0.1:{proxy}", "-d", '{"a": 1}', url],
                               capture_output=True, text=True)
            print(f"| {delay:.0f} s | curl {' '.join(limit)} | POST | {c.returncode} | "
                  f"{time.monotonic() - t:.1f} s | {md((c.stdout + c.stderr).strip())} |")
    print()
    print("Requests the server read:", seen)
    shutil.rmtree(work)


def forms_table():
    closed_sock, closed = listen()
    closed_sock.close()  # a closed loopback port: the proxy is not there
    u = f"127.0.0.1:{closed}"
    forms = [
        ("http_proxy", f"http://office:{SECRET}@{u}", "http"),
        ("http_proxy", f"office:{SECRET}@{u}", "http"),
        ("http_proxy", f"{SECRET}@{u}", "http"),
        ("http_proxy", f"http://off%40ice:p%3A{SECRET}@{u}", "http"),
        ("http_proxy", f"http://{u}/?token={SECRET}", "http"),
        ("http_proxy", f"http://{u}/#{SECRET}", "http"),
        ("http_proxy", f"http://{u}/{SECRET}/", "http"),
        ("https_proxy", f"office:{SECRET}@{u}", "https"),
        ("https_proxy", f"http://office:{SECRET}@{u}/?token={SECRET}", "https"),
        ("all_proxy", f"socks5h://office:{SECRET}@{u}", "http"),
        ("http_proxy", f"ftp://office:{SECRET}@{u}", "http"),
        ("http_proxy", f"http://office:sec ret{SECRET}@{u}", "http"),
        ("http_proxy", " ", "http"),
        ("http_proxy", "127.0.0.1", "http"),
    ]
    origin = cutting_server(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK")
    jobs = []
    for var, value, scheme in forms:
        url = f"{scheme}://127.0.0.1:{origin}/sync?site=7"
        jobs.append((var, value, [url, "Nightly", "NOFILE"], {var: value}))
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda j: run_program(j[2], j[3]), jobs))
    print("| variable | setting | exit | secret or user in any text | daily log and results file (`Something bad happened: ` entry) |")
    print("|---|---|---|---|---|")
    for (var, value, _, _), r in zip(jobs, results):
        texts = r["stderr"] + r["daily"] + r["results"]
        leaked = any(w in texts for w in (SECRET, "office", "off%40ice", "off@ice", "token"))
        entry = failure_line(r["results"]).replace("Something bad happened: ", "")
        same = entry in r["daily"] and entry in r["stderr"]
        shown = value.replace(SECRET, "SECRET").replace(str(closed), "P")
        entry = entry.replace(str(closed), "P").replace(str(origin), "O")
        print(f"| `{var}` | {md(shown)} | {r['rc']} | {'LEAKED' if leaked else 'none'} | "
              f"{md(entry)}{'' if same else ' (differs in stderr/daily log!)'} |")


{"cut": cut_table, "connect": connect_table, "forms": forms_table}[WHAT]()
