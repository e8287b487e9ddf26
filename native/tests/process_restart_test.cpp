// plugin:process|restart, run in a child copy of this test program: the
// restarted process must be the executable now at the start path (an update
// renamed over it), with the original arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "families/families.hpp"
#include "net_test_support.hpp"

using namespace selvane;
using namespace selvane::testing;

namespace {

std::string cmdline_text() {
    std::string all = read_file("/proc/self/cmdline");
    for (auto& c : all)
        if (c == '\0') c = '|';
    return all;
}

std::string exe_text() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

void append(const std::string& path, const std::string& line) {
    std::ofstream(path, std::ios::app) << line << "\n";
}

}  // namespace

// Does nothing unless started by the test below.
TEST(ProcessRestartChild, Stage) {
    const char* stage = std::getenv("SELVANE_RESTART_STAGE");
    const char* record = std::getenv("SELVANE_RESTART_RECORD");
    if (!stage || !record)
        GTEST_SKIP() << "only run as a child of ProcessFamily.RestartReExecutesTheInstalledBinary";
    if (std::string(stage) == "2") {
        append(record, "stage2 " + cmdline_text() + " " + exe_text());
        return;
    }
    FamilyRig rig;
    ASSERT_TRUE(rig.start(make_process_family()).ok());
    append(record, "stage1 " + cmdline_text());
    // An update replaces the executable by rename, as the updater does.
    const std::string exe = exe_text();
    fs::copy_file(exe, exe + ".new");
    fs::permissions(exe + ".new", fs::perms::owner_all);
    fs::rename(exe + ".new", exe);
    setenv("SELVANE_RESTART_STAGE", "2", 1);
    Answer a = rig.call("restart");
    append(record, "restart returned: " + answer_text(a));
}

TEST(ProcessFamily, RestartReExecutesTheInstalledBinary) {
    TempDir dir;
    const fs::path exe = dir / "selvane";
    fs::copy_file("/proc/self/exe", exe);
    fs::permissions(exe, fs::perms::owner_all);
    const std::string record = (dir / "record.txt").string();

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("SELVANE_RESTART_STAGE", "1", 1);
        setenv("SELVANE_RESTART_RECORD", record.c_str(), 1);
        execl(exe.c_str(), exe.c_str(), "--gtest_filter=ProcessRestartChild.*", "an argument", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string args = exe.string() + "|--gtest_filter=ProcessRestartChild.*|an argument|";
    EXPECT_EQ(read_file(record), "stage1 " + args + "\nstage2 " + args + " " + exe.string() + "\n");
}
