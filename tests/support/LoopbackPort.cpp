#include "LoopbackPort.h"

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

}  // namespace tavrel::test
