#include "assets/file_scheme.hpp"

namespace selvane {

FileSchemeResponse serve_local_file(const AppPaths&, const std::vector<std::string>&, const std::string& url_path,
                                    const std::string&) {
    FileSchemeResponse r;
    r.status = 404;
    r.reason = "Not Found";
    const std::string text = "File does not exist at path: " + url_path;
    r.body.assign(text.begin(), text.end());
    return r;
}

}  // namespace selvane
