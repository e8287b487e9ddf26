// Test support for the network, dialog and shell families: a window runtime
// without a display that records what reaches the page, a tiny loopback HTTP
// server, a way to call a family and wait for its answer, and temporary folders.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/context.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/family.hpp"
#include "bridge/task_pool.hpp"
#include "bridge/window_runtime.hpp"

namespace selvane::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FakeRuntime : public WindowRuntime {
public:
    // Runs fn on the calling thread before returning, so a caller must not hold a lock that fn
    // takes as well.
    void dispatch(std::function<void()> fn) override { fn(); }
    void push(const std::string& label, const json& message) override {
        std::lock_guard lk(mu_);
        pushes_.push_back({label, message});
        cv_.notify_all();
    }
    result<void> create_window(const WindowSpec&) override { return {}; }
    result<void> destroy_window(const std::string&) override { return {}; }
    std::vector<std::string> window_labels() const override { return {"main"}; }
    std::optional<WindowInfo> window_info(const std::string&) const override { return std::nullopt; }
    void message_box(const MessageBoxSpec& spec, std::function<void(std::string)> done) override {
        // Without a scripted answer the box behaves as if its OK button was pressed.
        std::string answer = spec.ok_label;
        {
            std::lock_guard lk(mu_);
            message_boxes.push_back(spec);
            if (!box_answers.empty()) {
                answer = box_answers.front();
                box_answers.pop_front();
            }
        }
        // Called after the lock is released: the callback may lead back into push or another
        // dialog, and mu_ cannot be locked twice by one thread.
        done(answer);
    }
    void file_dialog(const FileDialogSpec& spec,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        // Stays empty when no answer is scripted. A scripted entry can be empty too, which lets a
        // test place a dialog without a choice between others that have one.
        std::optional<std::vector<std::string>> answer;
        {
            std::lock_guard lk(mu_);
            file_dialogs.push_back(spec);
            if (!dialog_answers.empty()) {
                answer = dialog_answers.front();
                dialog_answers.pop_front();
            }
        }
        done(answer);
    }
    // Writes a small PDF, or answers print_failure when one is set.
    void print_to_pdf(const std::string& html, const std::string& pdf_path,
                      std::function<void(result<void>)> done) override {
        {
            std::lock_guard lk(mu_);
            // Recorded before the failure check, so a print that is made to fail is listed as
            // well.
            printed_pages.push_back(html);
        }
        if (!print_failure.empty()) return done(fail(print_failure));
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before done runs.
        std::ofstream(pdf_path, std::ios::binary) << print_output;
        done({});
    }
    void quit() override {}

    // Waits until at least n messages reached the page; returns them all.
    std::vector<std::pair<std::string, json>> wait_pushes(std::size_t n,
                                                          std::chrono::milliseconds limit = 5s) {
        std::unique_lock lk(mu_);
        // Counts all messages since the runtime was made, not just new ones. When the limit passes
        // it returns what is there, so callers must check the size.
        cv_.wait_for(lk, limit, [&] { return pushes_.size() >= n; });
        return pushes_;
    }
    std::vector<std::pair<std::string, json>> pushes() {
        std::lock_guard lk(mu_);
        return pushes_;
    }

    // Tests use these public fields without mu_, which is private. Set the scripted ones before a
    // call and read the recorded ones after its answer.
    std::vector<MessageBoxSpec> message_boxes;
    std::vector<FileDialogSpec> file_dialogs;
    std::vector<std::string> printed_pages;
    std::string print_output = "%PDF-1.4\n% a page\n%%EOF\n";
    std::string print_failure;
    // Used from the front, one entry per box.
    std::deque<std::string> box_answers;
    std::deque<std::optional<std::vector<std::string>>> dialog_answers;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, json>> pushes_;
};

// A family with the surroundings it needs, initialised.
struct FamilyRig {
    // The order matters: windows, tasks and events must exist before the host that refers to them,
    // and family comes last so that it is destroyed first.
    AppContext context;
    FakeRuntime windows;
    TaskPool tasks{2};
    EventHub events{windows};
    FamilyHost host{context, windows, tasks, events};
    FamilyPtr family;

    // Has to run before call or call_async, since both go through the family pointer.
    result<void> start(FamilyPtr f) {
        family = std::move(f);
        return family->init(host);
    }

    std::future<Answer> call_async(const std::string& command, json args, std::string window = "main") {
        // Shared with the reply callback, which may run on another thread after this function has
        // returned. A second answer to the same call would make set_value throw.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        Invoke call;
        // Builds the full name a page would use, so command "select" of family "sql" becomes
        // "plugin:sql|select". The family is called directly, without the router, so no permission
        // check takes part.
        call.command = "plugin:" + family->name() + "|" + command;
        call.body = std::move(args);
        call.caller = Caller{std::move(window), kAppOrigin};
        Reply reply([promise](Answer a) { promise->set_value(std::move(a)); }, call.command);
        // A false return means the family does not know the command and has not replied; rejecting
        // here keeps the future from waiting for good.
        if (!family->handle(command, call, reply)) reply.reject("Command " + command + " not found");
        return future;
    }

    Answer call(const std::string& command, json args = json::object(),
                std::chrono::milliseconds limit = 10s) {
        auto f = call_async(command, std::move(args));
        // A late answer does no harm, as the callback still owns the promise. The caller sees an
        // ordinary rejection with a text of its own.
        if (f.wait_for(limit) != std::future_status::ready) return Answer::reject("test: no answer in time");
        return f.get();
    }
};

// JSON is dumped, so a string result appears in quotes and an empty result as null. Bytes are
// reduced to their count.
inline std::string answer_text(const Answer& a) {
    if (!a.ok) return "error: " + a.error;
    if (auto* b = std::get_if<bytes>(&a.value)) return "bytes(" + std::to_string(b->size()) + ")";
    return std::get<json>(a.value).dump();
}
// A rejected answer becomes null, but an accepted one that holds bytes makes std::get throw.
inline json answer_json(const Answer& a) { return a.ok ? std::get<json>(a.value) : json(); }
// Gives an empty value for a rejection, for JSON and for a payload without bytes alike; callers
// that must tell them apart have to look at the answer.
inline bytes answer_bytes(const Answer& a) {
    auto* b = std::get_if<bytes>(&a.value);
    return (a.ok && b) ? *b : bytes{};
}

// A fresh folder, removed at the end of the test.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "selvane-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string.
        path = mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form does not throw on a file system error, which matters in a
        // destructor.
        fs::remove_all(path, ec);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
};

inline void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}
inline std::string read_file(const fs::path& p) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an
        // error return; a SIGPIPE would end the whole test process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

struct HttpRequest {
    std::string method, target;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

// Serves each connection on its own thread; the handler writes the raw
// response to the socket. One request per connection (Connection: close).
class LoopbackServer {
public:
    using Handler = std::function<void(const HttpRequest&, int fd, const std::atomic<bool>& stopping)>;

    explicit LoopbackServer(Handler handler, const char* address = "127.0.0.1")
        : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        addr.sin_port = 0;
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        address_ = address;
        // Started last, when the socket is listening and the port is known. Clients can connect as
        // soon as the constructor returns.
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~LoopbackServer() {
        // Set first, so that handlers watching it return and the accept loop ends once shutdown
        // has woken it.
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        // The acceptor adds to connections_, so it must have ended before that list is walked.
        // Joining the rest waits for running handlers, so a handler has to finish or watch
        // stopping.
        acceptor_.join();
        for (auto& t : connections_) t.join();
    }

    int port() const { return port_; }
    std::string base() const { return "http://" + address_ + ":" + std::to_string(port_); }
    // A request is stored before its handler runs, so a test that has its reply will find the
    // request here.
    std::vector<HttpRequest> requests() {
        std::lock_guard lk(mu_);
        return requests_;
    }

    static std::string response(int status, const std::string& reason, const std::string& body,
                                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        // An empty reason leaves "HTTP/1.1 422 " with its trailing space.
        std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
        for (const auto& [k, v] : headers) r += k + ": " + v + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        return r + body;
    }

private:
    void accept_loop() {
        while (!stopping_) {
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) break;
            // The new thread takes over fd and closes it.
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        std::string data;
        char buf[8192];
        std::size_t head_end;
        // Reads until the blank line that ends the head. The same read may already bring in some
        // of the body, which is picked up below.
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A peer that leaves before the head is complete is neither recorded nor passed to the
            // handler.
            if (n <= 0) return (void)::close(fd);
            data.append(buf, static_cast<std::size_t>(n));
        }
        HttpRequest req;
        std::istringstream head(data.substr(0, head_end));
        std::string line;
        std::getline(head, line);
        std::istringstream first(line);
        first >> req.method >> req.target;
        while (std::getline(head, line)) {
            // getline splits at the line feed and leaves the carriage return behind.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // tolower is undefined for negative values, hence the step through unsigned char.
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // Drops the spaces after the colon: "X-Token: t1" is stored as "x-token" with "t1". A
            // repeated name keeps its last value.
            value.erase(0, value.find_first_not_of(' '));
            req.headers[name] = value;
        }
        req.body = data.substr(head_end + 4);
        std::size_t want =
            req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
        // The length comes from Content-Length alone, and without it nothing more is read. If the
        // peer stops early, the handler gets the shorter body.
        while (req.body.size() < want) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.body.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lk(mu_);
            requests_.push_back(req);
        }
        handler_(req, fd, stopping_);
        ::close(fd);
    }

    // Shared by all connection threads and called without a lock, so it must cope with running
    // several times at once.
    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::string address_;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::mutex mu_;
    std::vector<HttpRequest> requests_;
};

// Waits (up to limit) until pred holds.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look, so that a condition met during the final sleep still counts.
    return pred();
}

}  // namespace selvane::testing
