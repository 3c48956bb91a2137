/*
 * Turns time points into fixed-width UTC text and back, with no shared state. format writes whole
 * seconds only, and parse checks the 20-character layout before it reads numbers at fixed
 * positions.
 */
#include "core/IsoDate.h"

#include <charconv>
#include <ctime>

#include <fmt/format.h>

namespace ql::IsoDate {

std::string format(Date date) {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<Date> parse(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != 'Z')
        return std::nullopt;
    auto num = [&](size_t at, size_t len, int& out) {
        // from_chars alone would accept "-1" or stop early at "1x", so the digits are checked
        // first and its result needs no test.
        for (size_t i = at; i < at + len; ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        std::from_chars(s.data() + at, s.data() + at + len, out);
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, se))
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day ymd{year(y), month(unsigned(mo)), day(unsigned(d))};
    // ok() refuses dates such as 30 February. Second 60 passes and rolls over: 23:59:60 becomes
    // 00:00:00 of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(se);
}

}  // namespace ql::IsoDate
