#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::test {

struct TlsIdentity;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body, as the server's multipart parser read it.
struct FormPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query, as sent
    HeaderList headers;
    std::string body;           // empty when the server does not keep bodies
    std::size_t bodySize = 0;   // always the number of body bytes received
    std::string tlsServerName;  // SNI the client sent (https only)
    // multipart/form-data requests are parsed into parts (body then stays empty; bodySize
    // counts the parts' content bytes).
    std::vector<FormPart> parts;

    // Case-insensitive header look-ups.
    bool hasHeader(const std::string& name) const;
    std::string header(const std::string& name) const;  // first value, or ""
    std::size_t headerCount(const std::string& name) const;
};

struct ScriptedResponse {
    int status = 200;
    HeaderList headers;
    std::string body;
    std::string contentType = "text/plain";
};

// An HTTP (or, with a TlsIdentity, HTTPS) server on 127.0.0.1 and an ephemeral port that
// records every request and answers as the test scripts it. Bodies are read straight into
// the record, so 50 MB uploads cost one buffer. Stops and joins in the destructor.
// Note: the reason phrase is the standard one for the status; use RawServer for custom ones.
class RecordingServer {
  public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    RecordingServer();
    explicit RecordingServer(const TlsIdentity& identity);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT/path" (https with a TlsIdentity); host replaces 127.0.0.1.
    std::string url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    // Answer for every request without a per-path answer (200 "OK" by default).
    void setDefaultResponse(ScriptedResponse response);
    // Answer for requests whose path (query excluded) is exactly path.
    void setResponse(const std::string& path, ScriptedResponse response);
    // Full control: overrides the scripted answers.
    void setHandler(Handler handler);
    // Off: only bodySize is recorded (for large-volume benchmarks).
    void setKeepBodies(bool keep);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // The last request, if any.
    std::optional<RecordedRequest> lastRequest() const;
    // Waits until at least count requests were answered; false on timeout.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clearRequests();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::test
