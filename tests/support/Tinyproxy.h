#pragma once

// tinyproxy, the proxy Debian ships, started for one test on a loopback port of its own, where
// it is installed (tools/common.sh installs it); a test without it skips and says why.

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ChildProgram.h"
#include "Sockets.h"

namespace tavrel::test {

class Tinyproxy {
  public:
    // `moreConfig`: lines of tinyproxy's configuration besides the port and the loopback ones
    // ("BasicAuth user password\n" for a proxy that asks for credentials).
    explicit Tinyproxy(const std::string& moreConfig = {}) {
#ifdef _WIN32
        (void)moreConfig;
        whyNot_ = "tinyproxy runs on Linux only";
#else
        const std::string program = FindOnPath("tinyproxy");
        if (program.empty()) {
            whyNot_ = "tinyproxy is not installed (apt-get install tinyproxy)";
            return;
        }
        // A port free a moment ago; tinyproxy takes a fixed one.
        const sockets::Socket held = sockets::BindLoopback(false, port_, "no free loopback port");
        sockets::close(held);
        const QString config = dir_.filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        if (!dir_.isValid() || !file.open(QIODevice::WriteOnly)) {
            whyNot_ = "tinyproxy's configuration could not be written";
            return;
        }
        // Loopback only; every port may be tunnelled to (no ConnectPort line).
        file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                  "LogLevel Critical\n")
                       .arg(port_)
                       .toUtf8() +
                   QByteArray::fromStdString(moreConfig));
        file.close();
        process_ = std::make_unique<ChildProgram>(
            std::vector<std::string>{program, "-d", "-c", config.toStdString()});
        for (int i = 0; i < 100 && process_->started() && !started_; ++i) {
            started_ = Answers(port_);
            if (!started_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!started_) {
            whyNot_ = "tinyproxy did not listen on 127.0.0.1:" + std::to_string(port_);
        }
#endif
    }

    bool started() const {
        return started_;
    }
    const std::string& whyNot() const {
        return whyNot_;
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_);
    }

  private:
    static bool Answers(int port) {
        const sockets::Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<unsigned short>(port));
        const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        sockets::close(s);
        return connected;
    }

    QTemporaryDir dir_;
#ifndef _WIN32
    std::unique_ptr<ChildProgram> process_;
#endif
    int port_ = 0;
    bool started_ = false;
    std::string whyNot_;
};

}  // namespace tavrel::test
