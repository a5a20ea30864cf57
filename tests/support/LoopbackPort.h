#pragma once

#include <cstdint>
#include <vector>

namespace tavrel::test {

// A loopback port where nothing listens: a connection to it is refused. The port stays bound
// (without listening) for the object's lifetime so no other server can take it meanwhile.
class ClosedLoopbackPort {
  public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    int port() const { return port_; }

  private:
    std::intptr_t fd_ = -1;  // socket descriptor or Winsock SOCKET
    int port_ = 0;
};

// A loopback port whose connections are never made: it listens, but its queue of connections
// waiting to be accepted is full and nothing accepts them, so the system drops every new
// attempt, as a host behind a firewall that drops packets does. A connection to it times out.
class UnansweredLoopbackPort {
  public:
    UnansweredLoopbackPort();
    ~UnansweredLoopbackPort();
    UnansweredLoopbackPort(const UnansweredLoopbackPort&) = delete;
    UnansweredLoopbackPort& operator=(const UnansweredLoopbackPort&) = delete;

    int port() const { return port_; }

  private:
    std::intptr_t listener_ = -1;
    std::vector<std::intptr_t> waiting_;  // the connections that fill the queue
    int port_ = 0;
};

}  // namespace tavrel::test
