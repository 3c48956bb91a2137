/*
 * Runs the built program as a process of its own and judges it by exit status, output, files on
 * disk and log. The fixture gives each test a temporary home and passes an environment built from
 * nothing, so the person's own plug-ins and settings stay out of reach. Tests of the command modes
 * go through run(), which waits for the program to end. The windowed start cannot, so that test
 * spawns the first process itself and uses run() for the second one, which hands over its link.
 * Several expectations depend on what an earlier run in the same test has installed.
 */
#include <gtest/gtest.h>

#include "ProgramEnv.h"
#include "TestEnv.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include "platform/Shell.h"

namespace fs = std::filesystem;
using ql::test::TempDir;
using ql::test::lines;

namespace {

// Runs the real program with a private home, the shipped catalogue and the
// built distribution files.
class CommandLine : public ::testing::Test {
protected:
    // Declared before home, whose initializer uses it.
    TempDir dir;
    fs::path home = dir / "home";

    // Lets /usr/bin/env build the environment: -i drops the inherited one, then come the settings,
    // the program and its arguments. The caller's env follows the defaults, and a later setting of
    // the same name replaces an earlier one, which is how a test can point at another catalogue.
    ql::Shell::Result run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> full = {"-i",
                                         "HOME=" + home.string(),
                                         "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                         "QL_CENTER_DIR=" + (dir / "center").string(),
                                         "QL_CENTER_LOG=" + (dir / "Center.log").string(),
                                         "QL_CENTER_DIST=" + (fs::path(QL_BINARY_DIR) / "dist/dist").string(),
                                         "PATH=/usr/bin:/bin"};
        full.insert(full.end(), env.begin(), env.end());
        full.push_back(fs::path(QL_BINARY_DIR) / "bin/qlcenter");
        full.insert(full.end(), args.begin(), args.end());
        return ql::Shell::run("/usr/bin/env", full);
    }
};

}  // namespace

TEST_F(CommandLine, DispatchAndOptionValues) {
    // An option takes the next word as its value even when that looks like an option, so --install
    // --root asks for a product called --root. When two modes are given, the scan comes before the
    // install, whatever follows it.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string firstLine;
    } cases[] = {
        {{"--install", "--root"}, 1, "unknown product --root"},
        {{"--uninstall", "nothing-here"}, 1, "unknown product nothing-here"},
        {{"--scan", "--install", "tessera"}, 0, "0 products, 0 bundles"},
        // The real-home check comes first; without a mock it ends after its header.
        {{"--selftest-real-home", "--selftest"}, 1,
         "Quellon Center " QL_VERSION " real-home check \u00b7 scratch " +
             (home / ".cache/com.quellon.center/selftest-real-home").string()},
        {{"--install", "tessera", "--formats", "AU"}, 1, "failed: Tessera is not on the download server yet."},
        {{"--install", "tessera", "--formats", " au"}, 1, "failed: Tessera is not on the download server yet."},
        {{"--install", "tessera", "--root", ""}, 1, "failed: --root needs the path of a folder."},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto r = run(c.args);
        // The output goes into the failure message, since the exit status alone would not tell why
        // the program ended.
        EXPECT_EQ(r.status, c.status) << r.out;
        // front() on an empty list is undefined, so the test stops here if nothing was printed.
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(lines(r.out).front(), c.firstLine);
    }
}

TEST_F(CommandLine, InstallReinstallScanAndUninstall) {
    // Stands in for the root of the disk, so bundles land in root/Library and not in the home
    // folder.
    const fs::path root = dir / "root";
    // ,au,,vst3 keeps the order given.
    auto first = run({"--install", "tessera", "--root", root.string(), "--formats", ",au,,vst3"});
    // Asserted because the lines below read output and files that exist only after a successful
    // install.
    ASSERT_EQ(first.status, 0) << first.out;
    auto out = lines(first.out);
    EXPECT_EQ(out[0], "  Downloading\u2026");
    // One download for each of the two formats; the empty entries between the commas add none.
    EXPECT_EQ(std::count(out.begin(), out.end(), "  Downloading\u2026"), 2);
    ASSERT_GE(out.size(), 2u);
    // The Components line comes before the VST3 one because au was named first.
    EXPECT_EQ(out[out.size() - 2], "installed " + (root / "Library/Audio/Plug-Ins/Components/Tessera.component").string());
    EXPECT_EQ(out.back(), "installed " + (root / "Library/Audio/Plug-Ins/VST3/Tessera.vst3").string());

    // A reinstall of one format puts the bundle it replaces in the Trash of the private home,
    // although the install itself goes to the test root.
    auto again = run({"--install", "tessera", "--root", root.string(), "--formats", "vst3"});
    ASSERT_EQ(again.status, 0) << again.out;
    out = lines(again.out);
    // rfind with position 0 can match at the start alone, so this is a "starts with" check and
    // leaves open what follows the path.
    EXPECT_EQ(out.back().rfind("to Trash  " + (home / ".local/share/Trash/files/Tessera.vst3").string(), 0), 0u);

    // The scan looks at the real home only; a bundle of the maker that the
    // catalogue does not know is listed apart and not counted.
    auto mine = run({"--install", "mstrip"});
    // Given no --root, this install goes to the private home, which is what makes it visible to
    // the scan below.
    ASSERT_EQ(mine.status, 0) << mine.out;
    // The counterpart of the check at the end of the test: an install into the home does refresh
    // the list.
    EXPECT_EQ(lines(mine.out).back(), "Audio Unit list refreshed (AudioComponentRegistrar restarted).");
    fs::create_directories(home / "Library/Audio/Plug-Ins/VST3/Stray.vst3/Contents");
    // The scan goes by the identifier in Info.plist, so a folder with this one file is enough to
    // count as a bundle.
    ql::test::writeFile(home / "Library/Audio/Plug-Ins/VST3/Stray.vst3/Contents/Info.plist",
                        "<plist><dict><key>CFBundleIdentifier</key><string>com.quellon.stray</string></dict></plist>");
    auto scan = run({"--scan"});
    EXPECT_EQ(scan.status, 0);
    // One product with two formats gives "1 products, 2 bundles". Tessera is missing because it
    // lies in the test root, and Stray has a line but no place in the totals.
    EXPECT_EQ(lines(scan.out),
              (std::vector<std::string>{"mstrip           1.0.0    AU(user) VST3(user)",
                                        "not in catalogue: com.quellon.stray " +
                                            (home / "Library/Audio/Plug-Ins/VST3/Stray.vst3").string(),
                                        "1 products, 2 bundles"}));

    auto gone = run({"--uninstall", "tessera", "--root", root.string()});
    ASSERT_EQ(gone.status, 0) << gone.out;
    // One line for each of the two removed bundles, and no further line such as one about
    // refreshing.
    EXPECT_EQ(lines(gone.out).size(), 2u);
    EXPECT_FALSE(fs::exists(root / "Library/Audio/Plug-Ins/VST3/Tessera.vst3"));
    // A test root never refreshes the Audio Unit list.
    EXPECT_EQ(gone.out.find("Audio Unit list"), std::string::npos);
}

TEST_F(CommandLine, MissingCatalogue) {
    // Points the run at a file that was not made. The whole output is compared, so nothing may be
    // printed besides the one line.
    EXPECT_EQ(run({"--scan"}, {"QL_CENTER_CATALOGUE=" + (dir / "none.json").string()}).out, "catalogue missing\n");
    EXPECT_EQ(run({"--install", "tessera"}, {"QL_CENTER_CATALOGUE="}).out, "unknown product tessera\n");
}

// Outside text reaches standard output as part of its own line: a line break
// in a bundle identifier or a file name cannot forge a line, an escape
// sequence cannot drive the terminal, and what is not UTF-8 is repaired.
TEST_F(CommandLine, OutsideTextIsPrintedEscapedOnItsOwnLine) {
    const fs::path vst3 = home / "Library/Audio/Plug-Ins/VST3";
    // The character references become real characters when the plist is read: a line feed, an
    // escape and U+009B, which terminals can take as the start of a control sequence. Unescaped,
    // the identifier would print a totals line of its own.
    ql::test::writeFile(vst3 / "Forged.vst3/Contents/Info.plist",
                        "<plist><dict><key>CFBundleIdentifier</key><string>com.quellon.x&#10;9 products, 9 bundles"
                        "&#x1b;[2J&#x9b;0m</string></dict></plist>");
    auto scan = run({"--scan"});
    EXPECT_EQ(scan.status, 0);
    // Two lines, not three: the line feed appears as a backslash and an n, and the true totals
    // stay at 0.
    EXPECT_EQ(lines(scan.out), (std::vector<std::string>{"not in catalogue: com.quellon.x\\n9 products, 9 bundles"
                                                         "\\x1b[2J\\u009b0m " +
                                                             (vst3 / "Forged.vst3").string(),
                                                         "0 products, 0 bundles"}));

    // A file name in a failure sentence, here the path of a foreign bundle in the way.
    const fs::path root = dir / "root\nfailed: forged\x1b]0;title\x07";
    // The foreign identifier makes the install stop, and the refusal names the path. That path
    // holds the line feed and the escape sequence from the folder name above.
    ql::test::writeFile(root / "Library/Audio/Plug-Ins/VST3/Tessera.vst3/Contents/Info.plist",
                        "<plist><dict><key>CFBundleIdentifier</key><string>com.other.t</string></dict></plist>");
    auto failed = run({"--install", "tessera", "--root", root.string(), "--formats", "vst3"});
    EXPECT_EQ(failed.status, 1);
    const auto out = lines(failed.out);
    ASSERT_FALSE(out.empty());
    // Were the line feed printed as it is, the last line would begin with the forged text from the
    // folder name and not with the program's own sentence.
    EXPECT_EQ(out.back(), "failed: " + (dir / "root").string() +
                              "\\nfailed: forged\\x1b]0;title\\x07/Library/Audio/Plug-Ins/VST3/Tessera.vst3 is there "
                              "already and is not from Quellon, so it was left alone and nothing was installed.");
    // Looks at the raw output, since comparing the last line says nothing about the lines before
    // it.
    EXPECT_EQ(failed.out.find('\x1b'), std::string::npos);
}

// With no mode (a lone "--shots" or "--install" has no value) the window
// starts; a second start hands its link to it and ends at once.
TEST_F(CommandLine, WindowedStartTakesLinksFromLaterStarts) {
    // Both processes must be given the same runtime folder, because the second finds the first
    // through the socket in it.
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path log = dir / "Center.log";
    const std::string program = (fs::path(QL_BINARY_DIR) / "bin/qlcenter").string();
    // The offscreen platform lets the window start on a machine without a display.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(), "QT_QPA_PLATFORM=offscreen"};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"--shots"}, {"--install"}}) {
        // Spelled out here because run() returns a result and so waits for the end, while this
        // process has to stay alive. The home and log paths match those in run(), which is why one
        // log can be read for both.
        std::vector<std::string> full = {"/usr/bin/env",
                                         "-i",
                                         "HOME=" + home.string(),
                                         "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                         "QL_CENTER_DIR=" + (dir / "center").string(),
                                         "QL_CENTER_LOG=" + log.string(),
                                         "PATH=/usr/bin:/bin"};
        full.insert(full.end(), env.begin(), env.end());
        full.push_back(program);
        full.insert(full.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of full, so full must not change between here and the
        // spawn. The closing null marks the end of the list.
        for (auto& a : full) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), nullptr), 0);

        const fs::path socket = runtime / "quellon-center/link.sock";
        // The socket shows that the first process is ready to take links. Waits up to 600 times 50
        // ms, or 30 seconds, and goes on as soon as the socket is there.
        for (int i = 0; i < 600 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(socket));
        // Still running: the window keeps the process.
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);

        // The same env leads this start to the first one's socket. That run() returns at all shows
        // that the second process did not stay open with a window of its own.
        const auto second = run({"--", "quellon-center://get/nothing-like-this"}, env);
        EXPECT_EQ(second.status, 0) << second.out;
        bool refused = false;
        // The link is dealt with after the second process has handed it over, so the log is read
        // afresh up to 200 times, 10 seconds in all.
        for (int i = 0; i < 200 && !refused; ++i) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            refused = text.find("link refused: quellon-center://get/nothing-like-this") != std::string::npos;
            if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(refused);
        // SIGKILL gives the program no chance to clean up; the wait that follows collects the
        // process so that none is left behind as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // A socket left from this round would end the next round's wait before its program is
        // ready, and an old log would already hold the line searched for.
        fs::remove(socket);
        fs::remove(log);
    }
}
