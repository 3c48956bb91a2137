/*
 * Exercises the two steps that locate a bundle in an unpacked tree and decide whether it may be
 * installed. The check cases build bundles on disk, run Installer::check through a helper that
 * turns its exception into text, and compare the exact sentence, an empty one meaning acceptance.
 * They cover the identifier first, then the signature, then the optional team. The find cases
 * build directory trees and pin down walking order, exact name matching and the treatment of
 * links.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include "core/CenterError.h"
#include "engine/Installer.h"
#include "engine/SigningPolicy.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

ql::Product product(const std::string& bundleId) {
    ql::Product p;
    p.id = "tessera";
    p.name = "Tessera";
    p.bundleId = bundleId;
    return p;
}

// Returns the message of the CenterError that check throws, or an empty string when it accepts the
// bundle. Another exception type is not caught here, so it fails the test instead of passing for a
// refusal. The last parameter lets a test swap in a different codesign program.
std::string sentence(const fs::path& bundle, const ql::Product& p, const std::optional<std::string>& team = {},
                     const std::string& codesign = tool("codesign")) {
    try {
        ql::Installer::check(bundle, p, team, codesign);
    } catch (const ql::CenterError& e) {
        return e.what();
    }
    return "";
}

// A codesign that logs each call's arguments, then runs the real one.
fs::path countingCodesign(const TempDir& tmp) {
    // The script appends its arguments to the calls file as one line per run, joined by spaces. It
    // then uses exec, so the real tool's output and exit status reach the caller unchanged. Paths
    // go through Sh::q because they are pasted into shell text.
    fs::path p = tmp / "codesign";
    writeFile(p, "#!/bin/sh\necho \"$*\" >> " + ql::Sh::q((tmp / "calls").string()) + "\nexec " +
                     ql::Sh::q(tool("codesign")) + " \"$@\"\n");
    // The script is started as a program, so it needs the execute bit.
    fs::permissions(p, fs::perms(0755));
    return p;
}

TEST(InstallerCheck, RefusesBundlesThatAreNotTheProducts) {
    TempDir tmp;
    fs::path noPlist = tmp / "Empty.vst3";
    fs::create_directories(noPlist / "Contents");
    // Passing nullptr writes a plist without an identifier. It is reported with the same sentence
    // as an absent plist, as is one whose top level is an array.
    fs::path noId = tmp / "NoId.vst3";
    writeInfoPlist(noId, nullptr);
    fs::path notDict = tmp / "Array.vst3";
    writeFile(notDict / "Contents/Info.plist", "<plist><array><string>x</string></array></plist>");
    EXPECT_EQ(sentence(noPlist, product("com.quellon.tessera")), "Empty.vst3 has no Info.plist.");
    EXPECT_EQ(sentence(noId, product("com.quellon.tessera")), "NoId.vst3 has no Info.plist.");
    EXPECT_EQ(sentence(notDict, product("com.quellon.tessera")), "Array.vst3 has no Info.plist.");
    // Nested far deeper than any real one: unreadable, and refused rather than a crash.
    fs::path deep = tmp / "Deep.vst3";
    const std::string id = "com.quellon.tessera";
    std::string nest;
    for (int i = 0; i < 100'000; ++i) nest += "<array>";
    for (int i = 0; i < 100'000; ++i) nest += "</array>";
    // The nesting is balanced and the plist also carries the right identifier, so the refusal can
    // come only from the depth and not from a wrong or absent id.
    writeInfoPlist(deep, &id, "<key>Deep</key>" + nest);
    EXPECT_EQ(sentence(deep, product("com.quellon.tessera")), "Deep.vst3 has no Info.plist.");

    // This bundle is sealed, which leaves the identifier as the reason for refusal.
    fs::path other = makeSealedBundle(tmp / "Tessera.vst3", "com.quellon.other");
    EXPECT_EQ(sentence(other, product("com.quellon.tessera")),
              "Tessera.vst3 is com.quellon.other, not com.quellon.tessera.");
    // The product's own identifier without the maker's prefix is refused too.
    fs::path foreign = makeSealedBundle(tmp / "Foreign.component", "com.example.tessera");
    EXPECT_EQ(sentence(foreign, product("com.example.tessera")),
              "Foreign.component is com.example.tessera, not com.example.tessera.");
    // Bundle and product agree exactly here, so the refusal shows that the com.quellon prefix is
    // compared with case.
    fs::path caps = makeSealedBundle(tmp / "Caps.app", "COM.QUELLON.tessera");
    EXPECT_EQ(sentence(caps, product("COM.QUELLON.tessera")), "Caps.app is COM.QUELLON.tessera, not COM.QUELLON.tessera.");
}

TEST(InstallerCheck, SignatureFailuresCarryTheToolsTrimmedMessage) {
    TempDir tmp;
    fs::path good = makeSealedBundle(tmp / "Tessera.vst3", "com.quellon.tessera");
    EXPECT_EQ(sentence(good, product("com.quellon.tessera")), "");
    EXPECT_NO_THROW(ql::Installer::check(good, product("com.quellon.tessera")));  // the shipped policy and tool

    fs::path unsignedBundle = makeBundle(tmp / "Plain.vst3", "com.quellon.tessera");
    EXPECT_EQ(sentence(unsignedBundle, product("com.quellon.tessera")),
              "Plain.vst3 did not pass Apple's signature check, so it was not installed: " + unsignedBundle.string() +
                  ": code object is not signed at all");

    // The same bundle passed above; changing a file after sealing is what breaks it. The tool's
    // message keeps its inner line break and loses only the surrounding whitespace.
    writeFile(good / "Contents/MacOS/Main", "patched");
    EXPECT_EQ(sentence(good, product("com.quellon.tessera")),
              "Tessera.vst3 did not pass Apple's signature check, so it was not installed: " + good.string() +
                  ": a sealed resource is missing or invalid\nfile modified: Contents/MacOS/Main");

    // Whatever a file is called, the reason comes through: repaired where it is
    // not UTF-8, on one line where it holds line breaks or escape sequences.
    fs::path odd = makeSealedBundle(tmp / "Odd.vst3", "com.quellon.tessera");
    // The name holds three awkward parts. Byte 0xff is not valid UTF-8 and becomes U+FFFD, the
    // bytes EF BF BD. The line break becomes a backslash and an n, so the rest of the name cannot
    // pass for a second "file modified" line. The escape byte becomes the visible text \x1b.
    writeFile(odd / "Contents/Resources/evil\xff\nfile modified: none\x1b[2J", "added");
    EXPECT_EQ(sentence(odd, product("com.quellon.tessera")),
              "Odd.vst3 did not pass Apple's signature check, so it was not installed: " + odd.string() +
                  ": a sealed resource is missing or invalid\nfile added: Contents/Resources/evil\xEF\xBF\xBD\\nfile "
                  "modified: none\\x1b[2J");

    // A codesign that cannot be started is a failed check carrying the launch error.
    std::string s = sentence(makeSealedBundle(tmp / "L.vst3", "com.quellon.tessera"), product("com.quellon.tessera"),
                             std::nullopt, (tmp / "no-codesign").string());
    // rfind with position 0 yields 0 only when the sentence starts with this text. The rest of the
    // launch error is left open, and the full sentence is printed on failure.
    EXPECT_EQ(s.rfind("L.vst3 did not pass Apple's signature check, so it was not installed: The tool " +
                          (tmp / "no-codesign").string(), 0),
              0u)
        << s;
}

TEST(InstallerCheck, RequiredTeamIsCheckedOnlyWhenSet) {
    EXPECT_FALSE(ql::SigningPolicy::requiredTeamID.has_value());
    TempDir tmp;
    fs::path codesign = countingCodesign(tmp);
    fs::path b = makeSealedBundle(tmp / "Team.vst3", "com.quellon.team", "QLTEAM0001");
    ql::Product p = product("com.quellon.team");

    EXPECT_EQ(sentence(b, p, std::nullopt, codesign.string()), "");
    // Exactly one line proves that without a required team codesign runs once, for verification,
    // and is not asked about the team. This must be read before the next calls, which append to
    // the same file.
    EXPECT_EQ(readFile(tmp / "calls"), "--verify --deep --strict " + b.string() + "\n");

    EXPECT_EQ(sentence(b, p, "QLTEAM0001", codesign.string()), "");
    // The team is compared with case, so the lower-case form of the right identifier is refused.
    EXPECT_EQ(sentence(b, p, "qlteam0001", codesign.string()), "Team.vst3 is not signed by Quellon (Team qlteam0001).");
    // A team whose identifier merely begins with the required one is another team.
    EXPECT_EQ(sentence(b, p, "QLTEAM", codesign.string()), "Team.vst3 is not signed by Quellon (Team QLTEAM).");
    // A valid signature that names no team gets the same refusal as one naming another team.
    fs::path noTeam = makeSealedBundle(tmp / "NoTeam.vst3", "com.quellon.team");
    EXPECT_EQ(sentence(noTeam, p, "QLTEAM0001", codesign.string()),
              "NoTeam.vst3 is not signed by Quellon (Team QLTEAM0001).");
}

// Returns the names in raw readdir order, unsorted, because the expected result of the walk below
// depends on that order.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    while (dirent* e = ::readdir(d))
        if (std::string n = e->d_name; n != "." && n != "..") names.push_back(n);
    ::closedir(d);
    return names;
}

TEST(InstallerFind, WalksEachFolderBeforeItsContentsInListingOrder) {
    TempDir tmp;
    // B.vst3 at the top and inside a sibling folder: which one comes first
    // depends on where the sibling stands in the folder's listing.
    fs::create_directories(tmp / "top/B.vst3/Contents");
    fs::create_directories(tmp / "top/sibling/deep/B.vst3");
    auto names = listing(tmp / "top");
    auto top = std::find(names.begin(), names.end(), "B.vst3");
    auto sib = std::find(names.begin(), names.end(), "sibling");
    // Both names were just created, so both iterators point into the list and comparing them
    // compares positions. If sibling is listed first, its whole subtree is searched before B.vst3
    // at the top is reached, so the deeper match wins; a level-by-level search would fail here.
    fs::path expected = top < sib ? tmp / "top/B.vst3" : tmp / "top/sibling/deep/B.vst3";
    EXPECT_EQ(ql::Installer::find("B.vst3", tmp / "top"), expected);

    // Inside bundles and hidden folders too, and a folder is found before what it holds.
    fs::create_directories(tmp / "pkg/app.pkg/Payload/Applications/X.app/Contents/PlugIns/X.app");
    fs::create_directories(tmp / "pkg/.hidden/H.vst3");
    EXPECT_EQ(ql::Installer::find("X.app", tmp / "pkg"), tmp / "pkg/app.pkg/Payload/Applications/X.app");
    EXPECT_EQ(ql::Installer::find("H.vst3", tmp / "pkg"), tmp / "pkg/.hidden/H.vst3");
    // Names match with case, and a search without a match, from an absent folder or from a plain
    // file gives nullopt rather than an exception.
    EXPECT_EQ(ql::Installer::find("x.app", tmp / "pkg"), std::nullopt);
    EXPECT_EQ(ql::Installer::find("Nothing.vst3", tmp / "pkg"), std::nullopt);
    EXPECT_EQ(ql::Installer::find("B.vst3", tmp / "missing"), std::nullopt);
    writeFile(tmp / "file", "x");
    EXPECT_EQ(ql::Installer::find("B.vst3", tmp / "file"), std::nullopt);
}

TEST(InstallerFind, NeverFollowsALinkAndFindsOnlyRealFolders) {
    TempDir tmp;
    fs::create_directories(tmp / "outside/L.vst3");
    fs::create_directories(tmp / "outside/inner/Deep.vst3");
    fs::create_directories(tmp / "tree/real");
    // One link bears the wanted name itself, the other leads to a folder holding it. Both targets
    // lie outside the searched tree, so a result could come only through a link.
    fs::create_directory_symlink(tmp / "outside/L.vst3", tmp / "tree/L.vst3");
    fs::create_directory_symlink(tmp / "outside/inner", tmp / "tree/real/inner");
    writeFile(tmp / "tree/File.vst3", "not a folder");
    EXPECT_EQ(ql::Installer::find("L.vst3", tmp / "tree"), std::nullopt);
    EXPECT_EQ(ql::Installer::find("Deep.vst3", tmp / "tree"), std::nullopt);
    EXPECT_EQ(ql::Installer::find("File.vst3", tmp / "tree"), std::nullopt);
    // The plain file of the same name stays in place, so it must neither match nor end the search
    // before the real folder one level down is found.
    fs::create_directories(tmp / "tree/real/File.vst3");
    EXPECT_EQ(ql::Installer::find("File.vst3", tmp / "tree"), tmp / "tree/real/File.vst3");
}

}  // namespace
