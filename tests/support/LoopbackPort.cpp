/*
 * Sets up loopback ports on which a connection attempt must fail: one is bound and left without
 * listening, the other listens with a queue that its own sockets fill. Descriptors are kept as
 * std::intptr_t, cast back for each socket call, and closed by the destructors.
 */
#include "LoopbackPort.h"

#include <stdexcept>

#include "Sockets.h"

namespace tavrel::test {

ClosedLoopbackPort::ClosedLoopbackPort() {
    fd_ = static_cast<std::intptr_t>(
        sockets::BindLoopback(false, port_, "could not reserve a loopback port"));
}

ClosedLoopbackPort::~ClosedLoopbackPort() {
    if (fd_ != -1) {
        sockets::close(static_cast<sockets::Socket>(fd_));
    }
}

UnansweredLoopbackPort::UnansweredLoopbackPort() {
    int port = 0;
    const sockets::Socket listener =
        sockets::BindLoopback(false, port, "could not reserve a loopback port");
    listener_ = static_cast<std::intptr_t>(listener);
    port_ = port;
    // A queue of one, filled by connections of our own that nobody accepts.
    if (::listen(listener, 0) != 0) {
        throw std::runtime_error("could not listen on a loopback port");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port_));
    // Four attempts for a backlog of 0, since a system may admit more than the number given;
    // waiting_ keeps the sockets open so their places stay taken.
    for (int i = 0; i < 4; ++i) {
        const sockets::Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s == sockets::kInvalid) {
            break;
        }
        // Without this, a connect that finds the queue full would hold up the constructor.
        sockets::setNonBlocking(s);
        (void)::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        waiting_.push_back(static_cast<std::intptr_t>(s));
    }
}

UnansweredLoopbackPort::~UnansweredLoopbackPort() {
    for (const std::intptr_t s : waiting_) {
        sockets::close(static_cast<sockets::Socket>(s));
    }
    sockets::close(static_cast<sockets::Socket>(listener_));
}

}  // namespace tavrel::test
