/*
 * These tests check the autostart entry from the reader's side. A small parser written here turns
 * an Exec value back into arguments, so execLine is tested by a round trip and not just by its
 * spelling. The others switch an item on and off in a temporary folder, or overwrite its entry by
 * hand, and look at enabled() and the file on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestEnv.h"
#include "core/CenterError.h"
#include "platform/LoginItem.h"

using ql::LoginItem;
namespace fs = std::filesystem;

namespace {

// What a desktop reads back: the string escapes first, then the quoting,
// then "%%" as one percent sign.
std::vector<std::string> readExec(const std::string& value) {
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            // Any other escaped character stands for itself, so two backslashes become one.
            s += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> args;
    std::string cur;
    // `any` records that an argument has begun, even with no characters yet. That way "" yields an
    // empty argument, while repeated spaces yield none.
    bool quoted = false, any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == ' ') {
            if (any) args.push_back(cur);
            cur.clear();
            any = false;
            continue;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
            cur += '%';
            ++i;
        } else {
            cur += c;
        }
        any = true;
    }
    if (any) args.push_back(cur);
    for (auto& a : args) {
        std::string plain;
        // Inside quotes the loop above leaves "%%" alone, so it is folded here: "100%% sure"
        // becomes "100% sure".
        for (size_t i = 0; i < a.size(); ++i) {
            plain += a[i];
            if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
        }
        a = plain;
    }
    return args;
}

}  // namespace

TEST(LoginItem, ExecLineSurvivesTheDesktopsReading) {
    const std::vector<std::vector<std::string>> commands = {
        {"/opt/quellon/qlcenter"},
        {"/opt/My Apps/qlcenter", "--flag"},
        {"/home/u/a\"b$c`d\\e/qlcenter"},
        {"/home/u/100% sure/qlcenter", "50%"},
        {"/x/it's (new) ~ & | ; * ? # < >/qlcenter"},
        {"/x/tab\there/qlcenter", ""},
        {"/x/line\nbreak/qlcenter"},
    };
    for (const auto& c : commands) {
        const std::string line = LoginItem::execLine(c);
        // A raw newline would end the Exec line in the file and cut the command short.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(readExec(line), c) << line;
    }
    EXPECT_EQ(LoginItem::execLine({"/opt/q/qlcenter"}), "/opt/q/qlcenter");
    // The text holds two backslashes before the dollar sign: the first pass makes them one, and
    // the quoting pass then drops it, leaving /a b/$x.
    EXPECT_EQ(LoginItem::execLine({"/a b/$x"}), "\"/a b/\\\\$x\"");
}

TEST(LoginItem, EnabledReadsTheEntryAsTheSessionDoes) {
    ql::test::TempDir t;
    const LoginItem item(t / "autostart/com.quellon.center.desktop", {"/opt/My App/qlcenter"});
    EXPECT_FALSE(item.enabled());
    item.setEnabled(true);
    EXPECT_TRUE(item.enabled());
    std::ifstream in(item.entry);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Exec=\"/opt/My App/qlcenter\"\n"), std::string::npos) << text;

    // An entry counts only with a [Desktop Entry] group, and only keys in that group can disable
    // it. Spaces around the key and value and a trailing carriage return are ignored.
    struct Case {
        std::string text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=true \r\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled =false\n", false},
        {"[Desktop Entry]\nHidden=false\n[Other]\nHidden=true\n", true},
        {"", false},
        {"Exec=x\n", false},
    };
    for (const auto& c : cases) {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // enabled() reads it.
        std::ofstream(item.entry, std::ios::trunc) << c.text;
        EXPECT_EQ(item.enabled(), c.enabled) << c.text;
    }
    item.setEnabled(false);
    EXPECT_FALSE(fs::exists(item.entry));
    // Disabling an item that has no entry must not throw.
    item.setEnabled(false);

    // A folder in the entry's place is not an entry.
    fs::create_directories(item.entry);
    EXPECT_FALSE(item.enabled());
}

TEST(LoginItem, RefusesACommandADesktopFileCannotHold) {
    ql::test::TempDir t;
    // A byte that is not valid UTF-8, a control character and a carriage return; tab and newline
    // are accepted above.
    for (std::string bad : {std::string("/x/\xff/qlcenter"), std::string("/x/\x01/qlcenter"), std::string("/x/\r")}) {
        const LoginItem item(t / "autostart/a.desktop", {bad});
        EXPECT_THROW(item.setEnabled(true), ql::CenterError);
        EXPECT_FALSE(fs::exists(item.entry));
    }
}
