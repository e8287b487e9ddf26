// plugin:process|restart: replaces the running process with a fresh start
// of the app's executable with the original command line (exit is not granted).
//
// The executable is the path it was started from, read at start-up: after an
// update has renamed a new binary over it, /proc/self/exe still names the
// old, deleted file, and re-executing that would start the old version again.
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "families/families.hpp"

namespace selvane {
namespace {

std::vector<std::string> read_cmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < all.size()) args.push_back(all.substr(start));
    return args;
}

std::string read_exe() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "/proc/self/exe";
    std::string path(buf, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

class ProcessFamily : public Family {
public:
    std::string name() const override { return "process"; }
    result<void> init(FamilyHost&) override {
        exe_ = read_exe();
        argv_ = read_cmdline();
        if (argv_.empty()) argv_.push_back(exe_);
        return {};
    }

    bool handle(const std::string& command, Invoke&, Reply& reply) override {
        if (command != "restart") return false;
        std::vector<char*> argv;
        for (auto& a : argv_) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fprintf(stderr, "[process] restarting\n");
        std::fflush(nullptr);
        // Nothing of this process but the standard streams survives the exec.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(exe_.c_str(), argv.data());
        if (exe_ != "/proc/self/exe") ::execv("/proc/self/exe", argv.data());
        const int err = errno;
        std::fprintf(stderr, "[process] restart failed: %s\n", std::strerror(err));
        reply.reject(std::string("The app could not restart: ") + std::strerror(err) + ".");
        return true;
    }

private:
    std::string exe_;
    std::vector<std::string> argv_;
};

}  // namespace

FamilyPtr make_process_family() { return std::make_unique<ProcessFamily>(); }

}  // namespace selvane
