#pragma once

#include <cstdint>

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

}  // namespace tavrel::test
