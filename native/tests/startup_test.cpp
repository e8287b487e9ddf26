// The display-free part of start-up: registration order, the first failing
// family ending initialisation, and the context built on its own thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "app/build_context.hpp"
#include "app/startup.hpp"
#include "support/null_runtime.hpp"

using namespace selvane;

namespace {

// Wraps a family and passes every call on, noting the name when init is called. The log is held by
// reference, so it must still exist whenever init runs.
class Recording : public Family {
public:
    Recording(FamilyPtr inner, std::vector<std::string>& log) : inner_(std::move(inner)), log_(log) {}
    std::string name() const override { return inner_->name(); }
    result<void> init(FamilyHost& host) override {
        // Noted before the inner init runs, so a family that fails is in the log too.
        log_.push_back(inner_->name());
        return inner_->init(host);
    }
    bool handle(const std::string& c, Invoke& i, Reply& r) override { return inner_->handle(c, i, r); }

private:
    FamilyPtr inner_;
    std::vector<std::string>& log_;
};

}  // namespace

TEST(Startup, FamiliesRegisterAndInitialiseInOrderAndTheFirstFailureStops) {
    AppContext ctx;
    test_support::NullRuntime runtime;
    TaskPool pool(1);

    // The expected order is the core families and then the app's, the same order as the two
    // register calls below.
    std::vector<std::string> order;
    for (const char* n : kCoreFamilyOrder) order.push_back(n);
    for (const char* n : kAppFamilyOrder) order.push_back(n);

    {
        Router router(ctx, runtime, pool);
        std::vector<std::string> inits;
        auto record = [&](FamilyPtr f) -> FamilyPtr { return std::make_unique<Recording>(std::move(f), inits); };
        register_core_families(router, record);
        register_app_families(router, record);
        EXPECT_EQ(router.family_names(), order);
        ASSERT_TRUE(router.init_families());
        EXPECT_EQ(inits, order);
    }
    for (const char* failing : {"path", "http", "process"}) {
        ::setenv("SELVANE_TEST_FAIL_FAMILY", failing, 1);
        Router router(ctx, runtime, pool);
        std::vector<std::string> inits;
        // The wrapper depends on the environment variable, so it is fetched after the variable is
        // set for this round.
        const FamilyWrap fail = test_fail_family_wrap();
        // Recording goes outside the failing wrapper, so the family's name is logged even though
        // its init then fails.
        auto wrap = [&](FamilyPtr f) -> FamilyPtr { return std::make_unique<Recording>(fail(std::move(f)), inits); };
        register_core_families(router, wrap);
        register_app_families(router, wrap);
        auto r = router.init_families();
        ASSERT_FALSE(r);
        // rfind with position 0 can match only at the start, so this checks the message's
        // beginning and leaves the reason after it open.
        EXPECT_EQ(r.err().rfind(std::string("failed to initialize plugin `") + failing + "`", 0), 0u) << r.err();
        const auto stop = std::find(order.begin(), order.end(), failing);
        // The end of the range is exclusive, so stop + 1 keeps the failing family: if it were
        // third in the order, exactly three names must be logged.
        EXPECT_EQ(inits, std::vector<std::string>(order.begin(), stop + 1));
        ::unsetenv("SELVANE_TEST_FAIL_FAMILY");
    }
    // With the variable unset there is no wrapper at all, so the returned function is empty.
    EXPECT_FALSE(test_fail_family_wrap());
}

TEST(Startup, TheContextIsBuiltOnAThreadWithAn8MiBStack) {
    std::size_t stack = 0;
    pthread_t builder_thread{};
    // The callback runs on the new thread and writes to this test's locals by reference; they are
    // read only after the call has returned its result.
    auto built = build_context_on_thread([&] {
        pthread_attr_t attr;
        // Reads the attributes of the running thread, so the size is what it really got, not what
        // was asked for. The attributes must be destroyed afterwards, as they may own memory.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        builder_thread = pthread_self();
        return build_app_context();
    });
    ASSERT_TRUE(built) << built.err();
    // At least, not exactly: the system may give a thread more stack than was requested.
    EXPECT_GE(stack, kContextThreadStack);
    EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
    EXPECT_EQ((*built)->config.identifier, "com.selvane.app");

    // An exception leaving a thread's function would end the whole process, so it has to be caught
    // there and returned as an error carrying its text. The return type is spelled out because a
    // body that only throws would be deduced as void.
    auto failed = build_context_on_thread([]() -> AppContext { throw std::runtime_error("The setting X is not usable."); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.err(), "building the generated context panicked during creation: The setting X is not usable.");
}
