// A plain-HTTP stand-in for the Messages API on 127.0.0.1: records the exact
// bytes of every request it receives and answers each one through a handler
// the test supplies (raw bytes, a stall, a cut-off body...). Each connection
// has its own thread; requests on a kept-alive connection are read in turn.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace selvane::testing {

class LoopbackFake {
public:
    // Runs on the connection's thread with its socket and the whole request.
    using Handler = std::function<void(LoopbackFake& fake, int fd, const std::string& request)>;

    explicit LoopbackFake(Handler handler, int backlog = 64) : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, backlog) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("the loopback fake could not listen");
        port_ = ntohs(addr.sin_port);
        if (handler_) acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~LoopbackFake() {
        stop_ = true;
        release();
        if (acceptor_.joinable()) acceptor_.join();
        std::vector<Connection> conns;
        {
            std::lock_guard lk(mu_);
            conns.swap(connections_);
        }
        for (auto& c : conns) c.thread.join();
        ::close(listen_fd_);
    }

    int port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<std::string> requests() const {
        std::lock_guard lk(mu_);
        return requests_;
    }
    std::size_t request_count() const {
        std::lock_guard lk(mu_);
        return requests_.size();
    }
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, limit, [&] { return requests_.size() >= n; });
    }

    // Handlers that call wait_gate() block until release() (or the fake's end).
    void wait_gate() {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return gate_open_ || stop_; });
    }
    void release() {
        {
            std::lock_guard lk(mu_);
            gate_open_ = true;
        }
        cv_.notify_all();
    }

    // Sends nothing until the client gives up or the fake ends.
    void hold(int fd) {
        char buf[256];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }

    static void send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    static std::string response(int status, std::string_view body,
                                std::string_view content_type = "application/json") {
        std::string r = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n";
        r += "Content-Type: " + std::string(content_type) + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        r += body;
        return r;
    }

    // A handler that answers every request with the same bytes.
    static Handler replying(std::string bytes) {
        return [bytes](LoopbackFake&, int fd, const std::string&) { send_all(fd, bytes); };
    }

private:
    void accept_loop() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lk(mu_);
            // Join the connections that have ended, so a long run keeps few threads.
            for (auto it = connections_.begin(); it != connections_.end();) {
                if (it->done->load()) {
                    it->thread.join();
                    it = connections_.erase(it);
                } else {
                    ++it;
                }
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections_.push_back({std::thread([this, fd, done] {
                                        serve(fd);
                                        ::close(fd);
                                        *done = true;
                                    }),
                                    done});
        }
    }

    // Reads one request (head and Content-Length body); false at the end of the connection.
    bool read_request(int fd, std::string& pending, std::string& request) {
        char buf[16384];
        auto fill = [&]() -> bool {
            while (!stop_) {
                pollfd p{fd, POLLIN, 0};
                const int r = ::poll(&p, 1, 20);
                if (r == 0) continue;
                if (r < 0) return false;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return false;
                pending.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            return false;
        };
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return false;
        head_end += 4;
        std::size_t length = 0;
        std::string head = pending.substr(0, head_end);
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 17));
        while (pending.size() < head_end + length)
            if (!fill()) return false;
        request = pending.substr(0, head_end + length);
        pending.erase(0, head_end + length);
        return true;
    }

    void serve(int fd) {
        std::string pending, request;
        while (!stop_ && read_request(fd, pending, request)) {
            {
                std::lock_guard lk(mu_);
                requests_.push_back(request);
            }
            cv_.notify_all();
            handler_(*this, fd, request);
        }
    }

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> requests_;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections_;
    bool gate_open_ = false;
};

}  // namespace selvane::testing
