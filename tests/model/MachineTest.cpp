/*
 * Feeds small fake system files to the machine queries and compares the text they return, so the
 * results do not depend on the computer running the tests. The identifier tests also pass the path
 * of a fallback file and check when it is created and reused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestEnv.h"
#include "model/Machine.h"
#include "model/MachineIdentifier.h"

using ql::test::TempDir;
namespace fs = std::filesystem;

namespace {
// Creates the parent folders first, so nested paths such as dmi/sys_vendor work in an empty
// temporary folder.
void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
}  // namespace

TEST(Machine, ComputerNameDropsLastLocalSuffix) {
    EXPECT_EQ(ql::Machine::computerName("studio.local"), "studio");
    EXPECT_EQ(ql::Machine::computerName("Studio.LOCAL"), "Studio");
    // The cut is made at the last ".local" and takes everything after it, so ".x" goes too while
    // the earlier ".local" stays.
    EXPECT_EQ(ql::Machine::computerName("a.local.b.local.x"), "a.local.b");
    EXPECT_EQ(ql::Machine::computerName("box"), "box");
    // Long names are capped: 300 characters come back as 255.
    EXPECT_EQ(ql::Machine::computerName(std::string(300, 'h')).size(), 255u);
}

TEST(Machine, FactsFromLinuxSources) {
    TempDir t;
    put(t / "os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nID=debian\n");
    // A name that says Linux itself is not told so twice.
    EXPECT_EQ(ql::Machine::osVersion(t / "os-release"), "Debian GNU/Linux 12 (bookworm)");
    // With no NAME or VERSION the pretty name is used, and single quotes are stripped like double
    // ones.
    put(t / "pretty", "PRETTY_NAME='Arch Linux'\n");
    EXPECT_EQ(ql::Machine::osVersion(t / "pretty"), "Arch Linux");
    put(t / "ubuntu", "NAME=\"Ubuntu\"\nVERSION=\"22.04.4 LTS\"\n");
    EXPECT_EQ(ql::Machine::osVersion(t / "ubuntu"), "Linux Ubuntu 22.04.4 LTS");
    EXPECT_EQ(ql::Machine::osVersion(t / "missing"), "Linux");

    put(t / "dmi/sys_vendor", "LENOVO\n");
    // The trailing space and newline must be trimmed from the result.
    put(t / "dmi/product_name", "20XW \n");
    EXPECT_EQ(ql::Machine::model(t / "dmi"), "LENOVO 20XW");
    EXPECT_EQ(ql::Machine::model(t / "nodmi"), "");

    put(t / "cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7\n");
    EXPECT_EQ(ql::Machine::chip(t / "cpuinfo"), "Intel(R) Core(TM) i7");
    EXPECT_EQ(ql::Machine::chip(t / "none"), "");
}

TEST(MachineIdentifier, KeyedHashOfMachineIdNeverTheRawId) {
    TempDir t;
    const std::string raw = "0123456789abcdef0123456789abcdef";
    put(t / "machine-id", raw + "\n");
    const auto id = ql::MachineIdentifier::derive({t / "absent", t / "machine-id"}, t / "center/machine-id");
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find(raw), std::string::npos);
    // Leaving out the absent candidate gives the same value, so the list of paths tried does not
    // affect the identifier.
    EXPECT_EQ(id, ql::MachineIdentifier::derive({t / "machine-id"}, t / "center/machine-id"));
    put(t / "other-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(id, ql::MachineIdentifier::derive({t / "other-id"}, t / "center/machine-id"));
    // The fallback file is not written while a machine id can be read.
    EXPECT_FALSE(fs::exists(t / "center/machine-id"));
}

TEST(MachineIdentifier, WithoutMachineIdARandomOneIsKeptPrivately) {
    TempDir t;
    // A file holding just a newline counts as having no id, so the search goes on to the fallback.
    put(t / "empty-id", "\n");
    const auto file = t / "center/machine-id";
    const auto first = ql::MachineIdentifier::derive({t / "empty-id", t / "absent"}, file);
    EXPECT_EQ(first.size(), 64u);
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second random value would differ, so equality shows that the kept file was read back.
    EXPECT_EQ(ql::MachineIdentifier::derive({t / "absent"}, file), first);
}
