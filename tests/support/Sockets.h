#pragma once

// The few BSD socket calls the raw test servers use, over POSIX sockets or Winsock.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <stdexcept>

namespace tavrel::test::sockets {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kInvalid = INVALID_SOCKET;
inline constexpr int kShutWrite = SD_SEND;
inline constexpr int kNoSignal = 0;  // Winsock never raises SIGPIPE

// Winsock needs starting once per process before the first socket call.
inline void start() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
inline void close(Socket s) {
    ::closesocket(s);
}
inline int pollOne(Socket s, int timeoutMs) {
    WSAPOLLFD p{s, POLLIN, 0};
    return ::WSAPoll(&p, 1, timeoutMs);
}
// Bit 1: a is readable (or closed), bit 2: b is; 0 on timeout, -1 on error.
inline int pollTwo(Socket a, Socket b, int timeoutMs) {
    WSAPOLLFD p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int n = ::WSAPoll(p, 2, timeoutMs);
    return n <= 0 ? n : (p[0].revents != 0 ? 1 : 0) | (p[1].revents != 0 ? 2 : 0);
}
inline long recvSome(Socket s, char* buffer, std::size_t size) {
    return ::recv(s, buffer, static_cast<int>(size), 0);
}
inline long sendSome(Socket s, const char* data, std::size_t size) {
    return ::send(s, data, static_cast<int>(size), kNoSignal);
}
inline void setNonBlocking(Socket s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}
#else
using Socket = int;
inline constexpr Socket kInvalid = -1;
inline constexpr int kShutWrite = SHUT_WR;
inline constexpr int kNoSignal = MSG_NOSIGNAL;

inline void start() {}
inline void close(Socket s) {
    ::close(s);
}
inline int pollOne(Socket s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs);
}
// Bit 1: a is readable (or closed), bit 2: b is; 0 on timeout, -1 on error.
inline int pollTwo(Socket a, Socket b, int timeoutMs) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const int n = ::poll(p, 2, timeoutMs);
    return n <= 0 ? n : (p[0].revents != 0 ? 1 : 0) | (p[1].revents != 0 ? 2 : 0);
}
inline long recvSome(Socket s, char* buffer, std::size_t size) {
    return ::recv(s, buffer, size, 0);
}
inline long sendSome(Socket s, const char* data, std::size_t size) {
    return ::send(s, data, size, kNoSignal);
}
inline void setNonBlocking(Socket s) {
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
}
#endif

// A TCP socket bound to a free port of 127.0.0.1, which it stores in `port`: listening when
// asked, else only holding the port. Throws `failure` when it cannot.
inline Socket BindLoopback(bool listening, int& port, const char* failure) {
    start();
    const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kInvalid) {
        throw std::runtime_error("socket() failed");
    }
#ifndef _WIN32
    if (listening) {
        // On Windows SO_REUSEADDR would let another socket take the port over; the ephemeral
        // port is fresh anyway.
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(s, 16) != 0) ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(s);
        throw std::runtime_error(failure);
    }
    port = ntohs(addr.sin_port);
    return s;
}

}  // namespace tavrel::test::sockets
