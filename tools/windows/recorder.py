"""A loopback endpoint for check-zip.sh: prints its port, then writes the first request it is
sent to the file named on the command line ("METHOD PATH CONTENT-TYPE", then the body) and
answers 200 with a short text."""
import http.server
import sys


class Recorder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(sys.argv[1], "wb") as out:
            line = f"{self.command} {self.path} {self.headers.get('Content-Type', '')}\n"
            out.write(line.encode() + body)
        answer = b"imported 2 rows"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
print(server.server_address[1], flush=True)
server.serve_forever()
