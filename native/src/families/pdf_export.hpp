// plugin:webview|print_to_pdf (`html`, `path`): the page's HTML printed to a
// PDF file where the user chose to save it. The path passes the same check as
// a file-system write (the app's folders and paths picked in a dialog); the
// window runtime prints into an app-private file first, which is checked to
// be a PDF and then written to the path, so a failed print leaves nothing
// behind under the user's name. One answer: null, or the error text.
#pragma once

#include <memory>

#include "app/paths.hpp"
#include "bridge/family.hpp"

namespace selvane {

class FsScope;

class PdfExport {
public:
    PdfExport(FamilyHost& host);
    ~PdfExport();
    void handle(const Invoke& call, Reply& reply);

private:
    WindowRuntime& windows_;
    TaskPool& tasks_;
    AppPaths paths_;
    std::unique_ptr<FsScope> scope_;
};

}  // namespace selvane
