// Per-account vault secrets of this device: a random 256-bit secret per
// account, created on first use, kept in the OS secret store (Secret Service
// through libsecret) or, where no secret service runs, in a file of the app's
// configuration folder readable only by the user.
//
// Thread-safety: one SecretStore serialises its own calls.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/result.hpp"

namespace selvane {

// The OS keyring, behind a small interface so tests can stand in for it.
class Keyring {
public:
    virtual ~Keyring() = default;
    // false when no secret service can be reached.
    virtual bool available() = 0;
    // The stored secret, nullopt when the account has none, or an error text.
    virtual result<std::optional<std::string>> lookup(const std::string& account) = 0;
    virtual result<void> store(const std::string& account, const std::string& secret) = 0;
};

// libsecret's Secret Service; unavailable without a session bus.
std::unique_ptr<Keyring> make_secret_service_keyring();

class SecretStore {
public:
    // `file` is the fallback file; `keyring` may be null (file only).
    SecretStore(std::string file, std::unique_ptr<Keyring> keyring,
                std::function<void(const std::string&)> warn);

    // The account's secret as 64 lower-case hex digits, created when missing.
    result<std::string> get_or_create(const std::string& account);

    const std::string& file() const { return file_; }

private:
    struct FileData;
    result<FileData> read_file() const;
    result<void> write_file(const FileData& data) const;

    std::mutex mu_;
    std::string file_;
    std::unique_ptr<Keyring> keyring_;
    std::function<void(const std::string&)> warn_;
    bool warned_ = false;
};

// 32 random bytes as hex.
result<std::string> random_secret_hex();

}  // namespace selvane
