// Prints a whole HTML page to a PDF file: the page is laid out in a web view
// inside an offscreen window (never shown; no script runs, it cannot
// navigate) and printed with WebKit's print operation to GTK's "Print to
// File" printer. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "bridge/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace selvane::shell {

// done is called exactly once, on the main thread: when the file is written,
// or with the error text (including when nothing happens for two minutes).
void print_html_to_pdf(WebKitWebContext* context, const std::string& html, const std::string& pdf_path,
                       std::function<void(result<void>)> done);

}  // namespace selvane::shell
