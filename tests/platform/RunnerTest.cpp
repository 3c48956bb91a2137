#include <gtest/gtest.h>

#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "platform/AdminPromptRunner.h"
#include "platform/DirectRunner.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"

#include <functional>

#include <unistd.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

using Purpose = ql::PrivilegeRunner::Purpose;

std::string failureOf(const ql::PrivilegeRunner& runner, const std::string& script,
                      Purpose purpose = Purpose::install) {
    try {
        runner.run(script, "Quellon Center wants to install \"Test\" for all users of this Mac.", purpose);
    } catch (const ql::CenterError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DirectRunner, RunsTheScriptAndReportsItsTrimmedFailure) {
    TempDir tmp;
    fs::path temp = tmp / "temp with space's";
    fs::create_directories(temp);
    ScopedEnv tmpdir("TMPDIR", temp.string());
    ql::DirectRunner runner;
    EXPECT_FALSE(runner.needsPassword());

    fs::path made = tmp / "made it";
    runner.run("set -e\nprintf done > " + ql::Sh::q(made.string()) + "\n", "ignored", Purpose::install);
    EXPECT_EQ(readFile(made), "done");
    EXPECT_EQ(failureOf(runner, "set -e\necho 'no room left' >&2\nexit 4\n"), "The all-users step failed: no room left");
    EXPECT_EQ(failureOf(runner, "set -e\nfalse\necho after\n"), "The all-users step failed: ");
    EXPECT_TRUE(fs::is_empty(temp)) << "the script file is left behind";
}

// A stand-in for pkexec that records its arguments and then behaves as told.
fs::path fakePrompter(const TempDir& tmp, const std::string& behaviour) {
    fs::path p = tmp / "fake-pkexec";
    writeFile(p, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > " +
                     ql::Sh::q((tmp / "args").string()) + "\n" + behaviour + "\n");
    fs::permissions(p, fs::perms(0755));
    return p;
}

// A runner whose tools only root can change, as in a system-wide install.
ql::AdminPromptRunner prompting(const fs::path& prompter) { return ql::AdminPromptRunner(prompter, "/usr/bin"); }

TEST(AdminPromptRunner, HandsRootTheScriptTextAndRunsIt) {
    TempDir tmp;
    ql::AdminPromptRunner runner = prompting(fakePrompter(tmp, "exec \"$@\""));
    EXPECT_TRUE(runner.needsPassword());
    fs::path made = tmp / "made";
    std::string script = "set -e\numask 022\nprintf ok > " + ql::Sh::q(made.string()) + "\n";
    runner.run(script, "reason", Purpose::install);
    EXPECT_EQ(readFile(made), "ok");
    // The script arrives as text, not as the path of a file someone could rewrite.
    EXPECT_EQ(readFile(tmp / "args"), "/bin/sh\n--\n-c\n--\n/bin/sh -c \"$1\" qlcenter-admin || exit 1\n--\n"
                                      "qlcenter-admin\n--\n" + script + "\n--\n");
}

TEST(AdminPromptRunner, MapsPromptOutcomesAndScriptFailuresApart) {
    struct Case {
        const char* behaviour;  // of the fake pkexec
        const char* script;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"exit 126", "true", "Nothing was changed: the administrator password was not given."},
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 127", "true",
         "Installing for all users did not work: Error executing command as another user: Not authorized"},
        {"exit 127", "true", "Installing for all users did not work: the administrator prompt refused the request"},
        // A script that ends with pkexec's own statuses is still just a failed script.
        {"exec \"$@\"", "echo cancelled? >&2; exit 126", "Installing for all users did not work: cancelled?"},
        {"exec \"$@\"", "echo 'sh: /no/such/tool: not found' >&2; exit 127",
         "Installing for all users did not work: sh: /no/such/tool: not found"},
        {"exec \"$@\"", "set -e\necho first\nfalse\necho never", "Installing for all users did not work: first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour + std::string(" / ") + c.script);
        TempDir tmp;
        ql::AdminPromptRunner runner = prompting(fakePrompter(tmp, c.behaviour));
        EXPECT_EQ(failureOf(runner, c.script), c.sentence);
    }
    {
        // A failed removal says so.
        TempDir tmp;
        ql::AdminPromptRunner runner = prompting(fakePrompter(tmp, "exec \"$@\""));
        EXPECT_EQ(failureOf(runner, "echo busy >&2; exit 1", Purpose::remove),
                  "Removing for all users did not work: busy");
    }
    ql::AdminPromptRunner missing = prompting("/nonexistent/pkexec");
    EXPECT_EQ(failureOf(missing, "true").rfind("Installing for all users did not work: The tool /nonexistent/pkexec", 0),
              0u);
}

TEST(AdminPromptRunner, LogsTheFailure) {
    TempDir tmp;
    ql::AdminPromptRunner runner = prompting(fakePrompter(tmp, "exec \"$@\""));
    failureOf(runner, "echo disk full >&2; exit 1");
    auto tail = ql::Log::tail(5);
    ASSERT_FALSE(tail.empty());
    EXPECT_NE(tail.back().find("admin script failed: disk full"), std::string::npos) << tail.back();
}

// Root under the prompt runs the Center's tools: tools that a user, or
// anything running as the user, could rewrite are never run that way.
TEST(AdminPromptRunner, RefusesToolsThatOthersThanRootCanChange) {
    EXPECT_EQ(ql::AdminPromptRunner::changeableTool("/usr/bin"), std::nullopt);
    EXPECT_EQ(ql::AdminPromptRunner::changeableTool("/nonexistent/tools"), fs::path("/nonexistent/tools"));

    TempDir tmp;
    const fs::path tools = tmp / "libexec";
    writeFile(tools / "qltool", "#!/bin/sh\n");
    fs::create_symlink("qltool", tools / "ditto");
    const bool root = ::geteuid() == 0;
    // Root's own folder under the sticky /tmp is fine; made by anyone else it is theirs.
    EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), root ? std::nullopt : std::optional(tmp.path()));
    if (root) {
        ::chmod(tools.c_str(), 0777);
        EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), tools);
        ::chmod(tools.c_str(), 0755);
        ::chmod((tools / "qltool").c_str(), 0775);
        EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), tools / "qltool") << "through the link";
        ::chmod((tools / "qltool").c_str(), 0755);
        ASSERT_EQ(::chown((tools / "qltool").c_str(), 65534, 65534), 0);
        EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), tools / "qltool");
        ASSERT_EQ(::chown((tools / "qltool").c_str(), 0, 0), 0);
        fs::remove(tools / "ditto");
        writeFile(tmp / "mine/evil", "#!/bin/sh\n");
        ASSERT_EQ(::chown((tmp / "mine").c_str(), 65534, 65534), 0);
        fs::create_symlink(tmp / "mine/evil", tools / "ditto");
        EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), tmp / "mine");
        fs::remove(tools / "ditto");
        // The helper that root runs is held to the same rule.
        writeFile(tools / "qlcenter-admin", "#!/bin/sh\n");
        ::chmod((tools / "qlcenter-admin").c_str(), 0777);
        EXPECT_EQ(ql::AdminPromptRunner::changeableTool(tools), tools / "qlcenter-admin");
    }

    // The runner says so and never shows the prompt.
    const fs::path prompter = fakePrompter(tmp, "exec \"$@\"");
    ql::AdminPromptRunner runner(prompter, tmp / "nowhere");
    fs::path made = tmp / "made";
    EXPECT_EQ(failureOf(runner, "printf ok > " + ql::Sh::q(made.string())),
              "Installing for all users needs the Center installed system-wide (cmake --install): its tools could be "
              "changed without administrator rights (" + (tmp / "nowhere").string() + "), so nothing was run as root.");
    EXPECT_EQ(failureOf(runner, "true", Purpose::remove).rfind("Removing for all users needs the Center installed", 0),
              0u);
    EXPECT_FALSE(present(made));
    EXPECT_FALSE(present(tmp / "args")) << "the prompt was shown";
}

// Quitting while the prompt waits must not wait for the password: a stop
// request ends the prompt, and the script never runs.
TEST(AdminPromptRunner, AStopWhileThePromptWaitsEndsItWithCancelled) {
    TempDir tmp;
    const fs::path asked = tmp / "asked";
    ql::AdminPromptRunner runner = prompting(fakePrompter(tmp, "touch " + ql::Sh::q(asked.string()) + "; exec sleep 600"));
    const fs::path made = tmp / "made";
    std::stop_source stop;
    std::atomic<bool> ended{false};
    std::thread user([&] {
        while (!fs::exists(asked) && !ended) std::this_thread::yield();
        stop.request_stop();
    });
    bool cancelled = false;
    try {
        runner.run("set -e\ntouch " + ql::Sh::q(made.string()) + "\n", "reason", Purpose::install, stop.get_token());
    } catch (const ql::Cancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    ended = true;
    user.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(fs::exists(made));
}

// A polkit action for the helper at `helper`, as the install writes it.
void writePolicy(const fs::path& folder, const fs::path& helper) {
    std::string text = readFile(fs::path(QL_SOURCE_DIR) / "platform/desktop/com.quellon.center.policy.in");
    const std::string mark = "@QL_ADMIN_HELPER@";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), helper.string());
    writeFile(folder / "com.quellon.center.policy", text);
}

// Installed system-wide, root runs the Center's helper with the kind of run
// (which picks the action and so the prompt's reason) and the script text;
// without the action it falls back to a plain shell.
TEST(AdminPromptRunner, RunsTheHelperThatTheInstalledActionNames) {
    const fs::path tools = QL_TOOL_DIR;
    const fs::path helper = fs::canonical(tools / "qlcenter-admin");
    TempDir tmp;
    const fs::path actions = tmp / "actions";
    writePolicy(actions, helper);
    const fs::path prompter = fakePrompter(tmp, "exec \"$@\"");
    ql::AdminPromptRunner runner(prompter, tools, actions);
    ASSERT_EQ(runner.helper(), helper);

    const fs::path made = tmp / "made";
    const std::string script = "set -e\nprintf ok > " + ql::Sh::q(made.string()) + "\n";
    runner.run(script, "reason", Purpose::install);
    EXPECT_EQ(readFile(made), "ok");
    EXPECT_EQ(readFile(tmp / "args"), helper.string() + "\n--\ninstall\n--\n" + script + "\n--\n");
    runner.run("true", "reason", Purpose::remove);
    EXPECT_EQ(readFile(tmp / "args"), helper.string() + "\n--\nremove\n--\ntrue\n--\n");
    // The helper's statuses cannot pass for the prompt's own.
    EXPECT_EQ(failureOf(runner, "echo cancelled? >&2; exit 126"), "Installing for all users did not work: cancelled?");
    EXPECT_EQ(failureOf(runner, "exit 127"), "Installing for all users did not work: the script ended with an error");

    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Case> fallbacks = {
        {"no action installed", [&] { fs::remove(actions / "com.quellon.center.policy"); }},
        {"an action for another program", [&] { writePolicy(actions, tmp / "elsewhere/qlcenter-admin"); }},
    };
    for (const auto& c : fallbacks) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(runner.helper(), std::nullopt);
        runner.run("true", "reason", Purpose::install);
        EXPECT_EQ(readFile(tmp / "args").rfind("/bin/sh\n--\n-c\n--\n", 0), 0u) << readFile(tmp / "args");
    }
    // A build tree without the helper never names one.
    EXPECT_EQ(ql::AdminPromptRunner(prompter, tmp / "no-tools", actions).helper(), std::nullopt);
}

}  // namespace
