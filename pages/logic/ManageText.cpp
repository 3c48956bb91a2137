/*
 * Small text helpers shared by the page logic: paths, file sizes, clock times, hosts, initials and
 * percentages. They keep no state of their own, but two overloads read the surroundings, one the
 * user's home folder and the other the system's locale, and pass it to a sibling that works from
 * its arguments.
 */
#include "pages/logic/ManageText.h"

#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/Url.h"
#include "core/UserFolders.h"

namespace ql::ManageText {

std::string tilde(std::string_view path, std::string_view home) {
    std::string out(path);
    // An empty home would match at every position, and the loop below would insert "~" without
    // end.
    if (home.empty()) return out;
    // The search resumes one character on, just past the "~" that was put in.
    for (size_t at = out.find(home); at != std::string::npos; at = out.find(home, at + 1))
        out.replace(at, home.size(), "~");
    return out;
}

std::string tilde(const std::filesystem::path& path) {
    return tilde(path.string(), UserFolders::home().string());
}

std::string fileSize(int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes < 0) return std::to_string(bytes) + " bytes";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    static constexpr int decimals[] = {0, 1, 2, 2, 2};
    // Units step by 1000, not 1024, starting at KB because smaller sizes have returned above.
    double value = double(bytes) / 1000;
    for (int u = 0; u < 5; ++u) {
        const double scale = std::pow(10.0, decimals[u]);
        const double rounded = std::round(value * scale) / scale;
        // The rounded value is tested, not the raw one: 999999 bytes rounds to 1000 KB, so it
        // moves on and reads "1 MB". The last unit accepts any size.
        if (rounded < 1000 || u == 4) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", decimals[u], rounded);
            std::string s(text);
            // Zeros are trimmed only behind a decimal point, so "2.50" becomes "2.5" while "100"
            // keeps its zeros.
            if (s.find('.') != std::string::npos) {
                while (s.back() == '0') s.pop_back();
                if (s.back() == '.') s.pop_back();
            }
            return s + " " + units[u];
        }
        value /= 1000;
    }
    return {};
}

std::string shortTime(Date when, bool twelveHour) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    if (twelveHour) {
        // Hours 0 and 12 both read 12, and 13 reads 1, so five past midnight is "12:05 AM".
        const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        std::snprintf(text, sizeof text, "%d:%02d %s", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    }
    return text;
}

std::string shortTime(Date when) {
    // The locale's own time format tells whether it counts to 12.
    std::setlocale(LC_TIME, "");
    // A program starts in the "C" locale, so LC_TIME has to be set from the environment before
    // this query; that setting holds for the whole process. The result is copied because a later
    // call may overwrite it.
    const std::string format = nl_langinfo(T_FMT);
    const bool twelve = format.find("%I") != std::string::npos || format.find("%l") != std::string::npos ||
                        format.find("%r") != std::string::npos || format.find("%p") != std::string::npos;
    return shortTime(when, twelve);
}

std::string hostOr(std::string_view address) {
    const auto url = Url::parse(address);
    // Text that does not parse, or has no host, is returned as given, so the caller still has
    // something to show.
    if (url && !url->host.empty()) return url->host;
    return std::string(address);
}

std::string firstCharacters(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count && at < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The high bits of a UTF-8 lead byte give its length: 0xC3 shifted by 5 is 6, so two
        // bytes. A stray byte counts as one, which keeps the loop moving.
        at += lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    }
    // A sequence cut short at the end can carry the position past the text, hence the cap.
    return std::string(text.substr(0, std::min(at, text.size())));
}

std::string percent(double progress) {
    // Written as a negation so that NaN also gives "0%".
    if (!(progress > 0)) return "0%";
    // The tiny addition makes up for binary fractions: 0.29 * 100 comes out just under 29 and
    // would otherwise be cut to 28.
    return std::to_string(static_cast<int64_t>(std::trunc(std::min(progress, 1.0) * 100 + 1e-9))) + "%";
}

}  // namespace ql::ManageText
