// Paths the user chose in an open or save dialog during this run. The dialog
// family adds them; the file-system and shell families then accept them even
// outside their usual scope (a file on a USB stick, a backup target).
// A picked folder also covers what lies below it.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace selvane {

class PickedPaths {
public:
    static PickedPaths& instance();

    // Records the real path of an absolute path the user chose.
    void add(const std::string& path);
    // real_path: a resolved path (see resolve_real_path).
    bool contains(const std::string& real_path) const;
    void clear();

private:
    struct Entry {
        std::string path;
        bool folder = false;
    };
    mutable std::mutex mu_;
    std::vector<Entry> entries_;
};

}  // namespace selvane
