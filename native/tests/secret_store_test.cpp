// The vault secret store: file fallback, keyring use, and the refusals that
// keep an account from ever getting a second key.
#include "families/secret_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace selvane;
namespace fs = std::filesystem;

namespace {

// An in-memory keyring the tests can break in two ways. Clearing up makes it unavailable without
// losing its items, as if the service had stopped; refuse_store leaves it available but makes
// every write fail.
class FakeKeyring : public Keyring {
public:
    bool up = true;
    bool refuse_store = false;
    std::map<std::string, std::string> items;
    bool available() override { return up; }
    result<std::optional<std::string>> lookup(const std::string& a) override {
        auto it = items.find(a);
        // A missing item is a success holding no value, so the caller can tell "nothing saved yet"
        // from a lookup that failed.
        if (it == items.end()) return std::optional<std::string>{};
        return std::optional<std::string>{it->second};
    }
    result<void> store(const std::string& a, const std::string& s) override {
        if (refuse_store) return fail("locked");
        items[a] = s;
        return {};
    }
};

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs at the same time apart; remove_all then clears
        // what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("secret_store_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The cfg folder is not created here, so the store has to make it before its first write.
        file_ = (dir_ / "cfg" / "vault-secrets.json").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string file_;
    std::vector<std::string> warnings_;
    // The callback holds this, so a store must not outlive the fixture; the tests keep theirs as
    // locals of the test body.
    std::function<void(const std::string&)> warn() {
        return [this](const std::string& w) { warnings_.push_back(w); };
    }
};

// Accepts 64 lowercase hex digits, the text form of 32 bytes; uppercase digits fail.
bool is_hex64(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST_F(SecretStoreTest, FileFallbackKeepsOneSecretPerAccountReadableOnlyByTheUser) {
    SecretStore store(file_, nullptr, warn());
    auto a1 = store.get_or_create("user-a");
    auto a2 = store.get_or_create("user-a");
    auto b = store.get_or_create("user-b");
    ASSERT_TRUE(a1 && a2 && b);
    EXPECT_TRUE(is_hex64(*a1));
    EXPECT_EQ(*a1, *a2);
    EXPECT_NE(*a1, *b);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Three calls for two accounts have used the fallback by now, yet the warning must come only
    // once.
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0].rfind("[secret] No secret service is running", 0), 0u);

    // A new store (next run) reads the same secret back.
    SecretStore again(file_, nullptr, warn());
    auto a3 = again.get_or_create("user-a");
    ASSERT_TRUE(a3);
    EXPECT_EQ(*a3, *a1);
}

TEST_F(SecretStoreTest, KeyringHoldsTheSecretAndItsAbsenceLaterIsRefused) {
    auto ring = std::make_unique<FakeKeyring>();
    // The store takes ownership of the keyring, so this raw pointer is the only way to change it
    // later. It is valid as long as the store lives.
    FakeKeyring* fake = ring.get();
    SecretStore store(file_, std::move(ring), warn());
    auto a1 = store.get_or_create("user-a");
    ASSERT_TRUE(a1);
    EXPECT_EQ(fake->items["user-a"], *a1);
    auto a2 = store.get_or_create("user-a");
    ASSERT_TRUE(a2);
    EXPECT_EQ(*a2, *a1);

    // The keyring goes away: no second key is made for that account...
    fake->up = false;
    // The keyring can't be asked now, so the store has to remember that this account's secret went
    // there. Making a new one instead would leave the account with two keys.
    auto refused = store.get_or_create("user-a");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.err().find("system keyring"), std::string::npos);
    // ...while a new account falls back to the file.
    auto b = store.get_or_create("user-b");
    ASSERT_TRUE(b);
    fake->up = true;
    // The keyring is back but holds nothing for user-b; the secret already in the file must win
    // over making a new one.
    auto b2 = store.get_or_create("user-b");
    ASSERT_TRUE(b2);
    EXPECT_EQ(*b2, *b);
}

TEST_F(SecretStoreTest, RefusedKeyringStoreFallsBackToTheFile) {
    auto ring = std::make_unique<FakeKeyring>();
    ring->refuse_store = true;
    SecretStore store(file_, std::move(ring), warn());
    auto a1 = store.get_or_create("user-a");
    // The keyring still refuses, so an equal secret here shows that the first one was kept in the
    // file and read back.
    auto a2 = store.get_or_create("user-a");
    ASSERT_TRUE(a1 && a2);
    EXPECT_EQ(*a1, *a2);
}

TEST_F(SecretStoreTest, DamagedFileIsLeftAloneAndRefused) {
    fs::create_directories(fs::path(file_).parent_path());
    { std::ofstream(file_) << "{ not json"; }
    SecretStore store(file_, nullptr, warn());
    auto r = store.get_or_create("user-a");
    ASSERT_FALSE(r);
    EXPECT_NE(r.err().find("damaged"), std::string::npos);
    // Overwriting the damaged file would destroy any secrets that might still be recovered from
    // it, so its text must be unchanged after the refusal.
    std::ifstream in(file_);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "{ not json");
}
