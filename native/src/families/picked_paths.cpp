/*
 * Keeps one process-wide set of path strings behind a mutex; contains matches exact text, so
 * callers must spell a path as it was added.
 */
#include "families/picked_paths.hpp"

#include <mutex>
#include <set>

namespace selvane::picked_paths {
namespace {

std::mutex g_mu;
std::set<std::string>& picked() {
    static std::set<std::string> paths;
    return paths;
}

}  // namespace

void add(const std::string& path) {
    std::lock_guard lk(g_mu);
    picked().insert(path);
}

bool contains(const std::string& path) {
    std::lock_guard lk(g_mu);
    return picked().count(path) > 0;
}

}  // namespace selvane::picked_paths
