// The "secret" family: the device's vault secret of an account.
//
//   plugin:secret|get_or_create {account} -> 64 hex digits (created on first use)
//
// SELVANE_SECRET_STORE=file keeps the secrets in the file store even where a
// secret service runs (the tests' setting, so no run touches the user's keyring).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/context.hpp"
#include "app/paths.hpp"
#include "bridge/task_pool.hpp"
#include "families/families.hpp"
#include "families/secret_store.hpp"

namespace selvane {
namespace {

result<std::string> account_arg(const Invoke& call, std::string_view cmd) {
    auto v = take_arg(call, "account", cmd);
    if (!v) return v.take_error();
    if (!v->is_string()) return fail(invalid_args(cmd, "account", "expected a string"));
    std::string account = v->get<std::string>();
    if (account.empty() || account.size() > 256)
        return fail(invalid_args(cmd, "account", "expected an account id of 1 to 256 characters"));
    for (unsigned char c : account)
        if (c < 0x20 || c == 0x7f)
            return fail(invalid_args(cmd, "account", "control characters are not allowed"));
    return account;
}

class SecretFamily : public Family {
public:
    std::string name() const override { return "secret"; }

    result<void> init(FamilyHost& host) override {
        tasks_ = &host.tasks;
        std::string id =
            host.context.config.identifier.empty() ? "com.selvane.app" : host.context.config.identifier;
        const AppPaths paths = AppPaths::for_identifier(id);
        const char* mode = std::getenv("SELVANE_SECRET_STORE");
        const bool file_only = mode && std::string(mode) == "file";
        store_ = std::make_shared<SecretStore>(
            paths.config_dir + "/vault-secrets.json", file_only ? nullptr : make_secret_service_keyring(),
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        return {};
    }

    bool handle(const std::string& command, Invoke& call, Reply& reply) override {
        if (command != "get_or_create") return false;
        auto account = account_arg(call, command);
        if (!account) {
            reply.reject(account.err());
            return true;
        }
        if (!store_) {
            reply.reject("The vault key store is not ready.");
            return true;
        }
        // The keyring calls block on D-Bus: keep them off the caller's thread.
        auto work = [store = store_, acc = *account,
                     r = std::make_shared<Reply>(std::move(reply))]() mutable {
            auto secret = store->get_or_create(acc);
            if (secret)
                r->resolve(*secret);
            else
                r->reject(secret.err());
        };
        if (tasks_)
            tasks_->spawn(std::move(work));
        else
            work();
        return true;
    }

private:
    TaskPool* tasks_ = nullptr;
    std::shared_ptr<SecretStore> store_;
};

}  // namespace

FamilyPtr make_secret_family() { return std::make_unique<SecretFamily>(); }

}  // namespace selvane
