/*
 * Finds or creates one 64-digit hex secret per account, in the system keyring when it works and
 * otherwise in a JSON file. get_or_create rereads the file on each call and looks there first,
 * then in the keyring, and creates a secret only when neither stops it. The file also lists
 * accounts whose secret went to the keyring, so a missing keyring is told apart from a new
 * account. One mutex covers the whole sequence, and a new secret is returned only after it has
 * been stored.
 */
#include "families/secret_store.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace selvane {

// What the JSON file holds: actual secrets in one member, only account names in the other.
struct SecretStore::FileData {
    std::map<std::string, std::string> secrets;  // account -> secret (file store)
    std::set<std::string> keyring;               // accounts whose secret is in the keyring
};

namespace {

using json = nlohmann::json;

// "/x" gives an empty string, which make_dirs takes as already there; a bare "x" gives ".".
std::string parent_dir(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Creates the folder and its parents (new ones readable by the user only).
bool make_dirs(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!make_dirs(parent_dir(dir))) return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // this call.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Secret Service through libsecret's synchronous calls (run on a worker thread).
class SecretServiceKeyring : public Keyring {
public:
    // The attribute list ends at the null name. "account" must match the name passed in the lookup
    // and store calls.
    SecretServiceKeyring() {
        schema_.name = "com.selvane.app.VaultSecret";
        schema_.flags = SECRET_SCHEMA_NONE;
        schema_.attributes[0].name = "account";
        schema_.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        schema_.attributes[1].name = nullptr;
    }

    // True means only that a session bus seems reachable, not that a secret service answers on it,
    // so lookup and store can still fail.
    bool available() override {
        // Without a session bus GLib would try to autolaunch one; don't.
        const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (addr && *addr) return true;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return false;
        struct stat st {};
        return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
    }

    // There are three outcomes: an error, an empty optional when the keyring has no entry, or the
    // secret. A null password means either of the first two, so err is tested first.
    result<std::optional<std::string>> lookup(const std::string& account) override {
        GError* err = nullptr;
        gchar* pw = secret_password_lookup_sync(&schema_, nullptr, &err, "account", account.c_str(), nullptr);
        if (err) {
            std::string text = err->message;
            g_error_free(err);
            return fail(text);
        }
        if (!pw) return std::optional<std::string>{};
        std::string out = pw;
        // The library allocated this string, so its own function frees it after the copy.
        secret_password_free(pw);
        return std::optional<std::string>{out};
    }

    result<void> store(const std::string& account, const std::string& secret) override {
        GError* err = nullptr;
        const std::string label = "Selvane vault key (" + account + ")";
        gboolean ok =
            secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                       nullptr, &err, "account", account.c_str(), nullptr);
        if (err) {
            std::string text = err->message;
            g_error_free(err);
            return fail(text);
        }
        if (!ok) return fail("the secret service refused to store the key");
        return {};
    }

private:
    SecretSchema schema_{};
};

// Capitals are refused because random_secret_hex writes lower case only.
bool is_secret_hex(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::unique_ptr<Keyring> make_secret_service_keyring() { return std::make_unique<SecretServiceKeyring>(); }

// 32 random bytes become 64 digits, high half first: 0xa7 gives "a7".
result<std::string> random_secret_hex() {
    unsigned char buf[32];
    std::size_t got = 0;
    while (got < sizeof buf) {
        // getrandom may return fewer bytes than asked or be interrupted, so the loop goes on from
        // what it has.
        ssize_t n = ::getrandom(buf + got, sizeof buf - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("The system could not supply random bytes for a vault key.");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : buf) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// keyring may be null, which sends new secrets to the file; warn may be empty.
SecretStore::SecretStore(std::string file, std::unique_ptr<Keyring> keyring,
                         std::function<void(const std::string&)> warn)
    : file_(std::move(file)), keyring_(std::move(keyring)), warn_(std::move(warn)) {}

// A missing file gives empty data, but unreadable JSON is an error: taken as empty, it would be
// overwritten by the next write and its secrets lost.
result<SecretStore::FileData> SecretStore::read_file() const {
    FileData data;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return data;  // no file yet
    struct stat st {};
    // Takes away group and other access: mode 0644 has 044 set under the mask, so it becomes 0600.
    if (::stat(file_.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file_.c_str(), 0600);
    std::stringstream ss;
    ss << in.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value.
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return fail("The vault key file " + file_ + " is damaged; it was left as it is.");
    if (auto it = j.find("secrets"); it != j.end() && it->is_object()) {
        for (auto& [k, v] : it->items())
            if (v.is_string()) data.secrets[k] = v.get<std::string>();
    }
    if (auto it = j.find("keyring"); it != j.end() && it->is_array()) {
        for (auto& v : *it)
            if (v.is_string()) data.keyring.insert(v.get<std::string>());
    }
    return data;
}

// Writes a new file beside the old one (mode 0600 from the start) and renames
// it over, so a crash never leaves half a file.
result<void> SecretStore::write_file(const FileData& data) const {
    if (!make_dirs(parent_dir(file_))) return fail("The folder of " + file_ + " could not be created.");
    json j = {{"secrets", json::object()}, {"keyring", json::array()}};
    for (auto& [k, v] : data.secrets) j["secrets"][k] = v;
    for (auto& k : data.keyring) j["keyring"].push_back(k);
    const std::string text = j.dump(2) + "\n";
    const std::string tmp = file_ + ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL insists on a new file, so the mode given here applies; the unlink above clears a
    // leftover from an interrupted run that would make this fail.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("The vault key file " + file_ + " could not be written: " + std::strerror(errno));
    std::size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail("The vault key file " + file_ + " could not be written.");
        }
        off += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // an incomplete file.
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return fail("The vault key file " + file_ + " could not be written.");
    }
    return {};
}

result<std::string> SecretStore::get_or_create(const std::string& account) {
    // Held from the read to the write, so two threads asking for the same new account get one
    // secret, and neither overwrites the other's entry.
    std::lock_guard<std::mutex> lock(mu_);
    auto file = read_file();
    if (!file) return file.take_error();
    FileData& data = *file;

    // A secret kept in the file stays there: it was made while no keyring ran.
    if (auto it = data.secrets.find(account); it != data.secrets.end()) {
        if (!is_secret_hex(it->second))
            return fail("The vault key file " + file_ + " is damaged; it was left as it is.");
        return it->second;
    }

    const bool keyring_up = keyring_ && keyring_->available();
    if (keyring_up) {
        auto found = keyring_->lookup(account);
        if (found && found->has_value()) return **found;
        // The lookup worked and found nothing; only then is a new secret offered to the keyring.
        if (found) {
            auto secret = random_secret_hex();
            if (!secret) return secret.take_error();
            auto stored = keyring_->store(account, *secret);
            if (stored) {
                // Remember that this account's key lives in the keyring, so a
                // later run without it refuses instead of making a second key.
                data.keyring.insert(account);
                // The keyring already has the secret, so if this write fails, a later call can
                // still find it by lookup.
                if (auto w = write_file(data); !w) return w.take_error();
                return *secret;
            }
            if (warn_) warn_("[secret] The secret service refused the vault key (" + stored.err() + ").");
        } else if (warn_) {
            warn_("[secret] The secret service could not be read (" + found.err() + ").");
        }
    }

    // Reached when the keyring is absent, unreadable or refused the secret. Accounts not listed go
    // on to the file store.
    if (data.keyring.count(account) != 0) {
        return fail(
            "The system keyring that holds this account's vault key is not available. Unlock or start it, "
            "then try "
            "again.");
    }
    if (warn_ && !warned_) {
        warn_("[secret] No secret service is running; vault keys are kept in " + file_ +
              " (readable only by you).");
        // Guarded by mu_; the notice appears once per store object.
        warned_ = true;
    }
    auto secret = random_secret_hex();
    if (!secret) return secret.take_error();
    data.secrets[account] = *secret;
    // A failed write returns the error and not the secret, so nothing gets locked with a key that
    // was not saved.
    if (auto w = write_file(data); !w) return w.take_error();
    return *secret;
}

}  // namespace selvane
