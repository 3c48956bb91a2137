/*
 * Describes the computer in short display texts taken from the host name, os-release, the firmware
 * tables and cpuinfo. Each fact has one function that works on a given source and one without
 * arguments that supplies the system's own path or name, so the parsing can be run on any file.
 * Unreadable input shows up as empty text, except that the system's name falls back to "Linux".
 */
#include "model/Machine.h"

#include "core/OwnFile.h"

#include <sstream>

#include <unistd.h>


namespace ql::Machine {
namespace {

// Takes only the bytes and drops the status, so callers see a failed read as text, usually empty,
// and need no error path of their own. The default cap is 1 MiB.
std::string readSmall(const std::filesystem::path& path, size_t cap = 1 << 20) {
    return OwnFile::read(path, cap, false).bytes;
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Changes ASCII letters only and keeps the length, so an offset found in the result also fits the
// original string.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// os-release values may be quoted with " or ' and use backslash escapes.
std::string unquote(std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        const char q = v.front();
        std::string out;
        // The bounds leave out both quotes. A backslash counts as an escape only between double
        // quotes, and only when a character other than the closing quote follows: "a\"b" gives
        // a"b, while 'a\b' keeps its backslash.
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            if (q == '"' && v[i] == '\\' && i + 2 < v.size()) ++i;
            out += v[i];
        }
        return out;
    }
    return v;
}

}  // namespace

// Searches a lower-case copy but cuts the original, so the case of the rest survives:
// "Studio.LOCAL" gives "Studio", and "Mix.local.lan" gives "Mix".
std::string computerName(std::string_view hostName) {
    std::string name(hostName.substr(0, 255));
    const auto lower = lowerAscii(name);
    const auto at = lower.rfind(".local");
    if (at != std::string::npos) name.erase(at);
    return name;
}

std::string computerName() {
    char buf[256] = {};
    // The last byte is held back and stays zero, so the buffer ends in a NUL even when the system
    // cuts a long name without adding one.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return computerName(buf);
}

std::string osVersion(const std::filesystem::path& osRelease) {
    std::istringstream lines(readSmall(osRelease));
    std::string line, pretty, name, version;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const auto key = line.substr(0, eq);
        // Trimming comes first, since a trailing "\r" or space would hide the closing quote from
        // unquote(). When a key occurs twice, the later line wins.
        const auto value = unquote(trimmed(line.substr(eq + 1)));
        if (key == "PRETTY_NAME") pretty = value;
        if (key == "NAME") name = value;
        if (key == "VERSION") version = value;
    }
    // NAME and VERSION come before PRETTY_NAME, which is used only when NAME is empty. NAME
    // "Ubuntu" with VERSION "22.04" gives "Ubuntu 22.04", and "Linux " is then put in front.
    std::string text = !name.empty() ? (version.empty() ? name : name + " " + version) : pretty;
    // Most distributions name the system themselves ("Debian GNU/Linux 12").
    if (text.find("Linux") != std::string::npos) return text;
    return text.empty() ? "Linux" : "Linux " + text;
}

std::string osVersion() {
    const std::filesystem::path etc = "/etc/os-release";
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as absent and the second path
    // is used.
    return osVersion(std::filesystem::exists(etc, ec) ? etc : std::filesystem::path("/usr/lib/os-release"));
}

std::string model(const std::filesystem::path& dmiFolder) {
    const auto vendor = trimmed(readSmall(dmiFolder / "sys_vendor", 256));
    const auto product = trimmed(readSmall(dmiFolder / "product_name", 256));
    if (vendor.empty()) return product;
    if (product.empty()) return vendor;
    return vendor + " " + product;
}

std::string model() { return model("/sys/devices/virtual/dmi/id"); }

std::string chip(const std::filesystem::path& cpuinfo) {
    std::istringstream lines(readSmall(cpuinfo));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto key = trimmed(line.substr(0, colon));
        // x86 says "model name"; some ARM kernels only say "Hardware" or "Model".
        if (key == "model name" || key == "Hardware" || key == "Model") {
            auto value = trimmed(line.substr(colon + 1));
            // An empty value does not end the search; a later line with one of the keys may still
            // name the processor.
            if (!value.empty()) return value;
        }
    }
    return {};
}

std::string chip() { return chip("/proc/cpuinfo"); }

}  // namespace ql::Machine
