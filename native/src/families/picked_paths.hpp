// Paths the user chose in an open or save dialog during this run. The dialog
// family records them; the file-system and shell families let a page reach a
// picked file wherever it lies.
//
// Thread-safety: both functions may be called from any thread.
#pragma once

#include <string>

namespace selvane::picked_paths {

void add(const std::string& path);
bool contains(const std::string& path);

}  // namespace selvane::picked_paths
