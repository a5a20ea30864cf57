// A small receiving endpoint for trying uploads and notifications locally: it prints every
// request it gets and answers 200 to any method and path.

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kPreviewBytes = 200;

// This is the kind of object a signal handler may portably write. The handler sets it and the
// watcher thread in main polls it.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onSignal(int) {
    stopRequested = 1;
}

// Printable preview of binary data: other bytes as \xNN.
std::string preview(const std::string& body) {
    // Backslashes are doubled so that a body holding the two characters \n reads differently from
    // one holding a line break. The bytes 'a', 0x0a, 0x01 come out as a\n\x01.
    std::string out;
    const std::size_t n = std::min(body.size(), kPreviewBytes);
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed: without the cast, byte 0xe9 could turn negative and print as
        // \xffffffe9, cut off by the small buffer.
        const auto c = static_cast<unsigned char>(body[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (body.size() > n) {
        out += "...";
    }
    return out;
}

class Endpoint {
  public:
    // The handlers keep `this`, so the Endpoint must stay alive and in place while the server
    // handles requests.
    void install(httplib::Server& server) {
        auto plain = [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, req.body, req.body.size(), res);
        };
        // Streams the body so that a 50 MB upload is only counted and previewed, not kept.
        auto streamed = [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
            std::string head;
            std::size_t size = 0;
            std::string parts;
            // Keeps one byte more than the preview shows, so that preview() can tell a cut body
            // from one of exactly 200 bytes. Chunks of 150 and 100 bytes leave 150 + 51 = 201
            // bytes in head and 250 in size; later chunks only add to size. Returning true lets
            // the reader go on.
            const auto keep = [&](const char* data, std::size_t length) {
                if (head.size() <= kPreviewBytes) {
                    head.append(data, std::min(length, kPreviewBytes + 1 - head.size()));
                }
                size += length;
                return true;
            };
            if (req.is_multipart_form_data()) {
                // Form uploads arrive parsed: list each part, then count its content.
                reader(
                    [&](const httplib::MultipartFormData& part) {
                        // Runs at the start of each part. The contents of all parts then go
                        // through the same `keep`, so size is their sum, without boundaries or
                        // part headers, and the preview may run from one part into the next.
                        parts += "  part: name=\"" + part.name + "\" filename=\"" + part.filename +
                                 "\" type=" + part.content_type + "\n";
                        return true;
                    },
                    keep);
            } else {
                reader(keep);
            }
            answer(req, head, size, res, parts);
        };
        const std::string any = ".*";
        server.Get(any, plain);
        server.Options(any, plain);
        server.Post(any, streamed);
        server.Put(any, streamed);
        server.Patch(any, streamed);
        server.Delete(any, streamed);
    }

  private:
    // `size` is passed separately because `head` may be only the start of the body.
    void answer(const httplib::Request& req, const std::string& head, std::size_t size,
                httplib::Response& res, const std::string& parts = {}) {
        // Built in a local stream, so that the lock is held for a single write and requests
        // handled at the same time do not mix their lines.
        std::ostringstream log;
        log << req.method << ' ' << req.target << ' ' << req.version << '\n';
        for (const auto& [name, value] : req.headers) {
            // httplib's own pseudo headers, not received from the client.
            if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                name == "LOCAL_PORT") {
                continue;
            }
            log << "  " << name << ": " << value << '\n';
        }
        log << parts;
        log << "  body: " << size << " bytes\n";
        if (size > 0) {
            log << "  first bytes: " << preview(head) << '\n';
        }
        {
            std::lock_guard lock(outputMutex_);
            std::cout << log.str() << std::flush;
        }
        res.status = 200;
        res.set_content("OK - received " + std::to_string(size) + " bytes", "text/plain");
    }

    // Guards std::cout between handlers. main prints without it, but only before listening starts
    // and after it has ended.
    std::mutex outputMutex_;
};

}  // namespace

int main(int argc, char** argv) {
    // Stays or becomes -1 for a wrong argument count and for bad text alike, so one check below
    // covers both.
    int port = -1;
    if (argc == 2) {
        const std::string arg = argv[1];
        const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), port);
        // from_chars stops at the first character that does not fit, so "80x" parses as 80 and
        // only the end check refuses it. "70000" fits an int and fails the range check.
        if (ec != std::errc() || end != arg.data() + arg.size() || port < 0 || port > 65535) {
            port = -1;
        }
    }
    if (port < 0) {
        std::cerr << "usage: tavrel-demo-endpoint PORT   (0 picks a free port)\n";
        return 2;
    }

    httplib::Server server;
    Endpoint endpoint;
    endpoint.install(server);

    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        // Prints the argument, since port has been overwritten by now. argv[1] exists here: any
        // other argument count has already returned.
        std::cerr << "could not listen on 127.0.0.1:" << argv[1] << '\n';
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The handler only sets a flag; stopping the server from a signal handler is not safe.
    std::atomic<bool> done{false};
    // Polling turns the flag into a stop() call on an ordinary thread, about 50 ms after the
    // signal at most. A signal that comes before listening starts is kept in the flag.
    std::thread watcher([&] {
        while (!stopRequested && !done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // stop() does nothing until the listen loop runs; retry until it has taken effect.
        while (!done) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    // With PORT 0, this line is where the chosen port can be read. It is flushed because the next
    // call blocks until the server stops.
    std::cout << "listening on 127.0.0.1:" << port << '\n' << std::flush;
    const bool ok = server.listen_after_bind();
    // Must come before the join: both watcher loops end on it, also when listening ended without a
    // signal.
    done = true;
    watcher.join();
    std::cout << "stopped\n" << std::flush;
    return ok ? 0 : 1;
}
