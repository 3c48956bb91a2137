/*
 * Runs the whole self-test: it picks a scratch folder, empties it, hands it to the local checks
 * and the mock flows, and turns the counts into an exit code. The log mark and the environment are
 * taken first, so later steps work from one fixed starting point. Nothing is removed until the
 * folder has passed the refusal test, and a refusal counts as a failed check. Each check adds to
 * two process-wide counters, which the summary and the return value read at the end.
 */
#include "tools/SelfTest.h"

#include <cstdio>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/AppInfo.h"
#include "core/UserFolders.h"
#include "tools/SelfTestLocal.h"

extern char** environ;

namespace fs = std::filesystem;

namespace ql::SelfTest {

// Not reset by run(), so a second run in the same process would add to these counts.
int64_t passes = 0;
int64_t failures = 0;

namespace {

// The environment as it is now; the run reads nothing of it later.
std::map<std::string, std::string> environmentSnapshot() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". emplace keeps the first
        // entry when a name occurs twice.
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

// `inner` lies at or below `outer`, compared by whole path elements.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    // Whole elements are compared, so "/homework" is not within "/home", while "/home/user" is.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void check(bool ok, std::string_view name, const std::function<std::string()>& detail) {
    if (ok)
        ++passes;
    else
        ++failures;
    // The count is already raised here, so a detail that throws loses the line but not the result.
    std::string line = ok ? "PASS" : "FAIL";
    line += "  ";
    line += name;
    if (detail) {
        const std::string text = detail();
        if (!text.empty()) line += " \u2014 " + text;
    }
    say(line);
}

fs::path defaultScratch() {
    fs::path cache;
    if (const char* xdg = UserFolders::nonEmptyEnv("XDG_CACHE_HOME"); xdg && fs::path(xdg).is_absolute())
        cache = xdg;
    else
        cache = UserFolders::home() / ".cache";
    return cache / "com.quellon.center" / "selftest";
}

std::optional<std::string> scratchRefusal(const fs::path& scratch) {
    const fs::path path = fs::absolute(scratch).lexically_normal();
    const std::string start = "The scratch folder " + path.string() + " was left alone: ";
    std::error_code ec;
    struct stat st {};
    // lstat reports on a link itself, so this must come before weakly_canonical resolves it. A
    // path that does not exist yet passes.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return start + "it is a link.";
        if (!S_ISDIR(st.st_mode)) return start + "it is not a folder.";
    }
    const fs::path real = fs::weakly_canonical(path, ec);
    const fs::path resolved = ec ? path : real;
    if (resolved == resolved.root_path()) return start + "it is the root folder.";
    const fs::path home = fs::weakly_canonical(UserFolders::home(), ec);
    if (!ec && !home.empty()) {
        if (resolved == home) return start + "it is the home folder.";
        // With the home folder at /home/user, /home is refused here, while /home/user/.cache goes
        // through.
        if (isWithin(home, resolved)) return start + "the home folder is inside it.";
    }
    return std::nullopt;
}

int32_t run() {
    // Only what this run writes to the log is this run's to judge.
    const LogMark logStart = LogMark::now();
    const auto env = environmentSnapshot();
    // Gives a null pointer for an unset name, which keeps unset apart from empty. The pointers
    // stay valid because env is const and outlives them.
    auto var = [&](const char* name) -> const std::string* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : &it->second;
    };

    const std::string* given = var("QL_CENTER_SCRATCH");
    const bool byDefault = !given || given->empty();
    const fs::path scratch = fs::absolute(byDefault ? defaultScratch() : fs::path(*given)).lexically_normal();

    // The folder is removed recursively, so a place that holds anything of
    // the user's is never taken.
    const auto refusal = scratchRefusal(scratch);
    if (!refusal) {
        std::error_code ec;
        fs::remove_all(scratch, ec);
        fs::create_directories(scratch, ec);
        // Only the default folder is narrowed to its owner; a folder the caller named is not given
        // these permissions.
        if (byDefault) fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::replace, ec);
    }

    say("Quellon Center " + AppInfo::version() + " selftest \u00b7 scratch " + scratch.string());

    if (refusal) {
        check(false, "scratch folder", [&] { return *refusal; });
    } else {
        const Catalogue catalogue = onThisComputer(scratch);
        // Presence alone decides, so an empty QL_CENTER_SKIP_MOCK also skips the flows.
        if (!var("QL_CENTER_SKIP_MOCK")) flows(scratch, catalogue, logStart);
    }

    say(std::to_string(passes) + " passed, " + std::to_string(failures) + " failed");
    say(failures == 0 ? std::string("ALL PASS") : std::to_string(failures) + " FAILED");
    return failures != 0 ? 1 : 0;
}

}  // namespace ql::SelfTest
