#include "LoopbackPort.h"

#include <stdexcept>

#include "Sockets.h"

namespace tavrel::test {

ClosedLoopbackPort::ClosedLoopbackPort() {
    sockets::start();
    const sockets::Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == sockets::kInvalid) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        sockets::close(s);
        throw std::runtime_error("could not reserve a loopback port");
    }
    fd_ = static_cast<std::intptr_t>(s);
    port_ = ntohs(addr.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() {
    if (fd_ != -1) {
        sockets::close(static_cast<sockets::Socket>(fd_));
    }
}

}  // namespace tavrel::test
