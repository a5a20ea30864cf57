/*
 * Runs an httplib server on its own thread, turns each request into a RecordedRequest and answers
 * it as the test has scripted. start() registers catch-all routes that lead into serve(), which
 * reads the body, picks an answer, stores the record and then fills in the response. Test code and
 * httplib's threads share the records, the scripted answers and the keep-bodies flag, all behind
 * one mutex. An answer is picked after the request's body has been read, so it has to be set
 * before the client sends.
 */
#include "RecordingServer.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TestPki.h"

namespace tavrel::test {

namespace {

// ASCII letters only: tests run under other locales too (tolower('I') is 'I' in Turkish).
bool iequals(const std::string& a, const std::string& b) {
    // Upper and lower case are 32 apart in ASCII: 'C' (67) becomes 'c' (99), while '-' and digits
    // pass through unchanged.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // Passing both ends makes strings of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// httplib adds the peer and local addresses as pseudo headers; they never were on the wire.
bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

}  // namespace

bool RecordedRequest::hasHeader(const std::string& name) const {
    return headerCount(name) > 0;
}

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return {};
}

// Repeated fields are kept as separate entries, so a header sent twice gives 2 here while header()
// shows just its first value.
std::size_t RecordedRequest::headerCount(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

// The mutex guards everything declared after arrived. The server, tls and port are set before the
// constructor returns and only read afterwards, so they need no lock.
struct RecordingServer::Impl {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<RecordedRequest> requests;
    ScriptedResponse defaultResponse;
    std::map<std::string, ScriptedResponse> byPath;
    Handler handler;
    bool keepBodies = true;

    void start();
    void serve(const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader* reader);
};

// Runs on httplib's threads. A null reader means that httplib has already put any body into
// req.body; otherwise the body is still on the connection and is pulled in here, chunk by chunk.
void RecordingServer::Impl::serve(const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader* reader) {
    RecordedRequest record;
    record.method = req.method;
    record.target = req.target;
    for (const auto& [name, value] : req.headers) {
        if (!isPseudoHeader(name)) {
            record.headers.emplace_back(name, value);
        }
    }
    if (req.ssl != nullptr) {
        // The result is null when the client sent no SNI, which leaves tlsServerName empty.
        if (const char* sni = SSL_get_servername(req.ssl, TLSEXT_NAMETYPE_host_name)) {
            record.tlsServerName = sni;
        }
    }
    bool keep = false;
    {
        // The flag is copied once, so the body is read without holding the mutex and a
        // setKeepBodies() call half-way cannot leave a partly kept body.
        std::lock_guard lock(mutex);
        keep = keepBodies;
    }
    if (reader != nullptr && req.is_multipart_form_data()) {
        (*reader)(
            [&](const httplib::MultipartFormData& header) {
                // This callback runs before the part's content arrives, so parts.back() below is
                // the part that the data belongs to.
                record.parts.push_back({header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, std::size_t size) {
                record.bodySize += size;
                if (keep) {
                    record.parts.back().content.append(data, size);
                }
                return true;
            });
    } else if (reader != nullptr) {
        // Reserving the announced size avoids regrowing the buffer during a large upload. A
        // chunked request has no Content-Length and simply grows as it is appended.
        if (keep && req.has_header("Content-Length")) {
            record.body.reserve(req.get_header_value<std::size_t>("Content-Length"));
        }
        (*reader)([&](const char* data, std::size_t size) {
            record.bodySize += size;
            if (keep) {
                record.body.append(data, size);
            }
            return true;
        });
    } else {
        record.bodySize = req.body.size();
        if (keep) {
            record.body = req.body;
        }
    }

    ScriptedResponse answer;
    Handler custom;
    {
        // The handler and the answer are copied out so that the handler runs unlocked: it may call
        // requestCount() or setResponse() without deadlocking on this mutex.
        std::lock_guard lock(mutex);
        custom = handler;
        auto it = byPath.find(req.path);
        answer = it != byPath.end() ? it->second : defaultResponse;
    }
    if (custom) {
        // The handler's answer replaces the scripted one. The current request is not stored yet,
        // so requests() called from inside the handler does not contain it, and a handler that
        // throws leaves it unrecorded.
        answer = custom(record);
    }
    {
        std::lock_guard lock(mutex);
        // Storing comes before the response is sent, so a client that has its reply can rely on
        // the request being listed. The record is moved from and must not be used below.
        requests.push_back(std::move(record));
    }
    arrived.notify_all();

    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        // The header container is a multimap, so a name scripted twice, such as Set-Cookie, is
        // sent twice.
        res.headers.emplace(name, value);
    }
    // An empty body with the default "text/plain" still gets a Content-Type; clearing contentType
    // as well leaves the header out.
    if (!answer.body.empty() || !answer.contentType.empty()) {
        res.set_content(answer.body, answer.contentType);
    }
}

void RecordingServer::Impl::start() {
    // An SSLServer is invalid when its certificate or key could not be loaded.
    if (!server->is_valid()) {
        throw std::runtime_error("test server could not be set up");
    }
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
        serve(req, res, nullptr);
    };
    auto streamed = [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) { serve(req, res, &reader); };
    const std::string any = ".*";
    server->Get(any, plain);
    server->Options(any, plain);
    server->Post(any, streamed);
    server->Put(any, streamed);
    server->Patch(any, streamed);
    server->Delete(any, streamed);

    // Binding happens before the thread starts, so the port is known, and a failure can be thrown
    // to the test, before any request is served.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("test server could not bind to 127.0.0.1");
    }
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() is a no-op until the listen loop runs; wait for it so the destructor cannot hang.
    while (!server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

RecordingServer::RecordingServer() : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::Server>();
    impl_->start();
}

RecordingServer::RecordingServer(const TlsIdentity& identity) : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::SSLServer>(identity.certFile.string().c_str(),
                                                         identity.keyFile.string().c_str());
    impl_->tls = true;
    impl_->start();
}

RecordingServer::~RecordingServer() {
    // stop() makes listen_after_bind() return, which lets the join finish. The join must come
    // before impl_ is destroyed, because the thread uses it and destroying a joinable std::thread
    // terminates the program.
    impl_->server->stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

int RecordingServer::port() const {
    return impl_->port;
}

std::string RecordingServer::url(const std::string& path, const std::string& host) const {
    return std::string(impl_->tls ? "https://" : "http://") + host + ":" +
           std::to_string(impl_->port) + path;
}

void RecordingServer::setDefaultResponse(ScriptedResponse response) {
    std::lock_guard lock(impl_->mutex);
    impl_->defaultResponse = std::move(response);
}

void RecordingServer::setResponse(const std::string& path, ScriptedResponse response) {
    std::lock_guard lock(impl_->mutex);
    impl_->byPath[path] = std::move(response);
}

void RecordingServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void RecordingServer::setKeepBodies(bool keep) {
    std::lock_guard lock(impl_->mutex);
    impl_->keepBodies = keep;
}

std::vector<RecordedRequest> RecordingServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the test can walk through it while further requests arrive.
    return impl_->requests;
}

std::size_t RecordingServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

std::optional<RecordedRequest> RecordingServer::lastRequest() const {
    std::lock_guard lock(impl_->mutex);
    if (impl_->requests.empty()) {
        return std::nullopt;
    }
    return impl_->requests.back();
}

bool RecordingServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The condition is tested before waiting too, so requests that came earlier count and no
    // wake-up is missed. The count starts again at zero after clearRequests().
    return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

void RecordingServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    // Scripted answers and the handler stay in place.
    impl_->requests.clear();
}

}  // namespace tavrel::test
