// What the save tests share: starting on a file, the boxes shown, and running
// the program as an ordinary user.
#pragma once

#include "program.h"

#include "testhooks/faults.h"
#include "testhooks/pmscript.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

inline struct stat StatOf(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

class SaveTest : public ProgramTest {
protected:
    static constexpr uid_t kNobody = 65534; // and gid nogroup

    void TearDown() override
    {
        DosClearFaults();
        ProgramTest::TearDown();
    }
    // The file's bytes loaded as the document.
    void StartWith(const std::string& name, const std::string& bytes)
    {
        WriteFile(Path(name), bytes);
        Start({Path(name).string()});
    }
    const std::vector<pmscript::ShownMessageBox>& Boxes() { return pmscript::MessageBoxes(); }
    // The status line shows where the cursor is on the timer tick after it
    // moved, and would then cover what a save shows: waits until the ticks
    // have caught up with the cursor (one shown, and one more period).
    void WaitForCursorStatus()
    {
        using namespace std::chrono_literals;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (Status().rfind("line:", 0) != 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(10ms);
            Pump();
        }
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(10ms);
            Pump();
        }
    }

    // Root writes to any file, so what an ordinary user meets is shown by a
    // child that drops to nobody:nogroup (no other group) and runs body in
    // the test's folder, which it then owns. body notes each failed check
    // with check(ok, what). Needs root: the caller skips otherwise.
    using Check = std::function<void(bool ok, const std::string& what)>;
    void ExpectAsNobody(const std::function<void(const Check&)>& body)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const auto& p : {dir, Path("config")})
            ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
        auto runUnprivileged = [&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                std::_Exit(2);
            std::string failures;
            body([&](bool ok, const std::string& what) { failures += ok ? "" : what + "\n"; });
            std::filesystem::current_path("/");
            std::filesystem::remove_all(dir);
            std::fputs(failures.c_str(), stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        };
        EXPECT_EXIT(runUnprivileged(), ::testing::ExitedWithCode(0), "");
    }
};
