/*
 * Checks the arguments on the calling thread, then hands the job through two queues: the window
 * runtime prints to a scratch file, and a pool task checks that file, copies it to the target and
 * deletes it. The reply travels with the job in a shared pointer, and whichever step ends the job
 * answers it.
 */
#include "families/pdf_export.hpp"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "app/context.hpp"
#include "bridge/task_pool.hpp"
#include "bridge/window_runtime.hpp"
#include "families/args.hpp"
#include "families/fs_io.hpp"
#include "families/fs_scope.hpp"

namespace selvane {
namespace {

constexpr const char* kCommand = "print_to_pdf";
constexpr std::size_t kMaxHtml = 64u << 20;  // a note with its pictures inlined

// The process id separates running instances that share the cache folder, and the atomic counter
// separates prints within one, even across threads: "4711-0.pdf", then "4711-1.pdf".
std::string private_pdf_path(const AppPaths& paths) {
    static std::atomic<unsigned> next{0};
    return paths.cache_dir + "/print/" + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".pdf";
}

}  // namespace

// scope_ is built from paths_, so paths_ must stay declared before it in the class.
PdfExport::PdfExport(FamilyHost& host)
    : windows_(host.windows),
      tasks_(host.tasks),
      paths_(AppPaths::for_identifier(host.context.config.identifier)),
      scope_(std::make_unique<FsScope>(paths_, host.context.capability.fs_allow, host.context.capability.fs_deny)) {}

// Defined here because the header only forward-declares FsScope, and unique_ptr needs the full
// type to delete it.
PdfExport::~PdfExport() = default;

void PdfExport::handle(const Invoke& call, Reply& reply) {
    auto html = string_arg(call, "html", kCommand);
    if (!html) return reply.reject(html.err());
    if (html->size() > kMaxHtml)
        return reply.reject(invalid_args(kCommand, "html", "the page is larger than 64 MiB"));
    auto given = string_arg(call, "path", kCommand);
    if (!given) return reply.reject(given.err());
    auto target = expand_page_path(*given, std::nullopt, paths_);
    // The check is made on the expanded path, the same string that is written later.
    if (!target || !scope_->may_write(*target)) return reply.reject("forbidden path: " + *given);

    std::error_code ec;
    const std::string scratch = private_pdf_path(paths_);
    std::filesystem::create_directories(std::filesystem::path(scratch).parent_path(), ec);
    if (ec) return reply.reject("The PDF could not be prepared: " + ec.message());

    // From here on the caller's reply is moved from; later outcomes must go through shared.
    auto shared = std::make_shared<Reply>(std::move(reply));
    // The callbacks hold the pool and runtime, not this object, so those two must outlive a
    // pending print.
    auto* tasks = &tasks_;
    windows_.dispatch([w = &windows_, tasks, page = std::move(*html), scratch, to = *target, shared] {
        w->print_to_pdf(page, scratch, [tasks, scratch, to, shared](result<void> printed) {
            // Reading and writing the file is off the main thread.
            tasks->spawn([printed = std::move(printed), scratch, to, shared]() mutable {
                auto answer = [&]() -> result<void> {
                    if (!printed) return printed;
                    auto data = read_whole_file(scratch);
                    if (!data) return fail("The printed PDF could not be read: " + data.err());
                    // The size test keeps the comparison inside the data.
                    if (data->size() < 5 || std::memcmp(data->data(), "%PDF-", 5) != 0)
                        return fail("Printing did not give a PDF file.");
                    return write_whole_file(to, data->data(), data->size(), WriteMode{});
                }();
                std::error_code ignored;
                // Runs after success and failure alike; the error code form keeps a missing file
                // from throwing.
                std::filesystem::remove(scratch, ignored);
                if (!answer) return shared->reject(answer.err());
                shared->resolve(nullptr);
            });
        });
    });
}

}  // namespace selvane
