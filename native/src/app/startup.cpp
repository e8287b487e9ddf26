/*
 * Registers the shell's and the application's command families with the router, and builds the
 * application context on a thread with a stack of fixed size. Both register functions pass each
 * family through an optional wrap, which is normally empty and under the test switch adds logging
 * and one chosen failure. The context build hands a single job record to its thread, joins the
 * thread, and only then reads the outcome.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "commands/app_commands.hpp"
#include "families/families.hpp"

namespace selvane {
namespace {

// Despite its name it wraps every family while the switch is on; only one with `fail_` set is
// stopped, and then its inner init never runs.
class FailingInit : public Family {
public:
    FailingInit(FamilyPtr inner, bool fail) : inner_(std::move(inner)), fail_(fail) {}
    std::string name() const override { return inner_->name(); }
    result<void> init(FamilyHost& host) override {
        std::fprintf(stderr, "[startup] initialising family %s\n", inner_->name().c_str());
        if (fail_) return fail("made to fail by SELVANE_TEST_FAIL_FAMILY");
        return inner_->init(host);
    }
    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        return inner_->handle(command, call, reply);
    }

private:
    FamilyPtr inner_;
    bool fail_;
};

FamilyPtr wrapped(FamilyPtr f, const FamilyWrap& wrap) { return wrap ? wrap(std::move(f)) : std::move(f); }

struct ContextJob {
    std::function<AppContext()> build;
    std::unique_ptr<AppContext> context;
    std::string failure;
};

// Catches everything, since an exception leaving a thread's start routine ends the process; the
// outcome travels through the job, not the return value.
void* run_context_builder(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = std::make_unique<AppContext>(job->build());
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    return nullptr;
}

}  // namespace

void register_core_families(Router& router, const FamilyWrap& wrap) {
    // List order is registration order, so it has to stay in step with kCoreFamilyOrder.
    for (auto make : {make_path_family, make_event_family, make_window_family, make_webview_family, make_app_family,
                      make_resources_family, make_image_family, make_menu_family})
        router.register_core_family(wrapped(make(), wrap));
}

void register_app_families(Router& router, const FamilyWrap& wrap) {
    for (auto make : {make_sql_family, make_http_family, make_fs_family, make_dialog_family, make_shell_family,
                      make_deep_link_family, make_updater_family, make_process_family, make_secret_family})
        router.register_family(wrapped(make(), wrap));
}

void register_app_commands(Router& router) { router.set_app_handler(handle_app_command); }

FamilyWrap test_fail_family_wrap() {
    const char* target = std::getenv("SELVANE_TEST_FAIL_FAMILY");
    if (!target || !*target) return {};
    const std::string name = target;
    return [name](FamilyPtr f) -> FamilyPtr {
        // Compared before the move below empties f.
        const bool fail = f->name() == name;
        return std::make_unique<FailingInit>(std::move(f), fail);
    };
}

result<std::unique_ptr<AppContext>> build_context_on_thread(std::function<AppContext()> build) {
    // Lives in this stack frame; the join keeps it valid for the thread and lets the result be
    // read without a lock.
    ContextJob job{std::move(build), nullptr, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, run_context_builder, &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code instead of setting errno.
    if (rc != 0) return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_setname_np(thread, "selvane-config");
    pthread_join(thread, nullptr);
    if (!job.context) return fail("building the generated context panicked during creation: " + job.failure);
    return std::move(job.context);
}

}  // namespace selvane
