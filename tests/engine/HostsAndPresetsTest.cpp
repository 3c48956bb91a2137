/*
 * Checks how running host applications, package receipts and preset files are looked up. The
 * lookups read input the tests build themselves: an in-memory list of applications, or a temporary
 * directory laid out like /proc, a volume or a home folder. Since the engine takes the workspace
 * or root path as an argument, these results do not depend on what the machine has installed.
 */
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "engine/DAW.h"
#include "engine/PkgReceipts.h"
#include "engine/Presets.h"
#include "platform/ToolPaths.h"

namespace fs = std::filesystem;

namespace {

class FakeWorkspace : public ql::Workspace {
public:
    std::vector<RunningApp> apps;
    std::vector<RunningApp> runningApplications() const override { return apps; }
};

// A std::nullopt id becomes an application without an identifier, which the lookup must pass over
// without failing.
FakeWorkspace running(std::vector<std::optional<std::string>> ids) {
    FakeWorkspace w;
    for (auto& id : ids) w.apps.push_back({id});
    return w;
}

}  // namespace

// Matching ignores case and the rest of the identifier: cubase13 and cubase12 both give Cubase,
// listed once, and COM.ABLETON.LIVE gives Ableton Live.
TEST(DAW, RunningHostsByPrefixInFirstSeenOrder) {
    struct Row {
        std::vector<std::optional<std::string>> ids;
        std::vector<std::string> names;
    } rows[] = {
        {{}, {}},
        {{"com.apple.finder", std::nullopt}, {}},
        {{"com.steinberg.cubase13", "com.steinberg.cubase12"}, {"Cubase"}},
        {{"COM.ABLETON.LIVE"}, {"Ableton Live"}},
        {{"com.bitwig.BitwigStudio", "com.bitwigother"}, {"Bitwig Studio"}},
        {{"com.cockos.reaper", "com.apple.logic10"}, {"Reaper", "Logic Pro"}},
    };
    for (const Row& r : rows) EXPECT_EQ(ql::DAW::running(running(r.ids)), r.names);
}

TEST(DAW, ProcWorkspaceMapsLinuxProcessesToHostIdentifiers) {
    ql::test::TempDir proc;
    auto process = [&](int pid, const std::string& cmdline, const std::string& comm) {
        ql::test::writeFile(proc / std::to_string(pid) / "cmdline", cmdline);
        ql::test::writeFile(proc / std::to_string(pid) / "comm", comm + "\n");
    };
    // The explicit lengths, 23 and 34, keep the embedded NUL bytes that separate and end arguments
    // in /proc; without them the first string would stop before -new. Pid 300 is written first,
    // yet the host of pid 12 is expected first.
    process(300, std::string("/opt/REAPER/reaper\0-new", 23), "reaper");
    process(12, std::string("C:\\Program Files\\Ableton\\Live.exe\0", 34), "Live.exe");
    // Kernel threads have an empty cmdline on Linux, and self is not a number; neither may add a
    // host.
    process(40, "", "kworker");
    fs::create_directories(proc / "self");
    const auto names = ql::DAW::running(ql::ProcWorkspace(proc.path().string()));
    EXPECT_EQ(names, (std::vector<std::string>{"Ableton Live", "Reaper"}));
}

TEST(DAW, RefreshWithoutARegistrarIsQuiet) { EXPECT_NO_THROW(ql::DAW::refreshAudioUnits()); }

TEST(PkgReceipts, ForgetCommandAndVolumeArguments) {
    const std::string tool = ql::ToolPaths::path(ql::ToolPaths::pkgutil);
    // The root volume needs no --volume argument, while another volume is named ahead of --forget.
    EXPECT_EQ(ql::PkgReceipts("/").forgetCommand("com.quellon.x"),
              (std::vector<std::string>{tool, "--forget", "com.quellon.x"}));
    EXPECT_EQ(ql::PkgReceipts("/Volumes/T").forgetCommand("com.quellon.x"),
              (std::vector<std::string>{tool, "--volume", "/Volumes/T", "--forget", "com.quellon.x"}));
}

TEST(PkgReceipts, OwnerFromTheReceiptsDatabaseOfAVolume) {
    ql::test::TempDir volume;
    const fs::path db = volume / "private/var/db/receipts";
    auto receipt = [&](const std::string& id, const std::string& bom) {
        ql::test::writeFile(db / (id + ".plist"),
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PackageIdentifier</key><string>" +
                                id + "</string></dict></plist>");
        ql::test::writeFile(db / (id + ".bom"), bom);
    };
    // Created before any receipt exists and reused afterwards, so an empty first answer must not
    // be remembered.
    const ql::PkgReceipts pkgs(volume.path());
    EXPECT_TRUE(pkgs.packages().empty());
    EXPECT_EQ(pkgs.owner("Library/Audio/Plug-Ins/VST3/T.vst3"), std::nullopt);

    receipt("com.quellon.a", "Library\nLibrary/Audio/Plug-Ins/VST3/T.vst3\n");
    receipt("com.quellon.b", "Library/Audio/Plug-Ins/VST3/T.vst3\nLibrary/Audio/Plug-Ins/Components/T.component\n");
    receipt("com.other.c", "Library/Audio/Plug-Ins/Components/T.component\n");
    EXPECT_EQ(pkgs.packages(), (std::vector<std::string>{"com.quellon.a", "com.quellon.b"}));
    // Packages a and b both list T.vst3 and the first one wins. T.component is in b and c, but c
    // lacks the com.quellon prefix. Paths match as written in the bom, so a leading slash finds no
    // owner.
    EXPECT_EQ(pkgs.owner("Library/Audio/Plug-Ins/VST3/T.vst3"), "com.quellon.a");
    EXPECT_EQ(pkgs.owner("Library/Audio/Plug-Ins/Components/T.component"), "com.quellon.b");
    EXPECT_EQ(pkgs.owner("/Library/Audio/Plug-Ins/VST3/T.vst3"), std::nullopt);
}

TEST(Presets, CountsVisibleRegularFilesAtAnyDepth) {
    ql::test::TempDir home;
    ql::Product p;
    p.bundleName = "Tessera";
    EXPECT_EQ(ql::Presets::count(p, home.path()), 0);
    const fs::path f = ql::Presets::folder(p, home.path());
    EXPECT_EQ(f, home / "Library/Audio/Presets/Quellon/Tessera");
    for (const char* name : {"a.preset", "b.preset", "c.preset", ".hidden", "sub/d.preset", ".dir/e.preset"})
        ql::test::writeFile(f / name, "x");
    fs::create_symlink(f / "a.preset", f / "link.preset");
    EXPECT_EQ(ql::Presets::count(p, home.path()), 5);

    // With this name the folder would resolve to Library/Audio/Presets, and a walk from there
    // would reach x.preset as well as the files above. The count must be 0 instead.
    p.bundleName = "..";
    ql::test::writeFile(home / "Library/Audio/Presets/x.preset", "x");
    EXPECT_EQ(ql::Presets::count(p, home.path()), 0);
}
