/*
 * Builds the support report from the model, the computer and the log, and masks secrets on the
 * way. report passes its strings through mask with the session's current tokens; text serialises
 * that object and masks the result again. mask combines the log's own redaction, the device-code
 * pattern and the literal tokens, so a token is caught even where no pattern fits it. reportId
 * works in the other direction, on the service's reply.
 */
#include "model/Diagnostics.h"

#include <algorithm>

#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/Utf8.h"
#include "model/AppModel.h"
#include "model/Machine.h"

namespace ql::Diagnostics {
namespace {

constexpr size_t kJobs = 20;
constexpr size_t kLogLines = 200;
constexpr size_t kMinSecret = 16;
constexpr size_t kReportIdLimit = 64;

bool isCodeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    // at must not lie beyond the end of text, or the unsigned subtraction wraps round. word must
    // be lower case, because only the text's letters are folded.
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// "device_code" followed by quotes, equals signs, colons or spaces and a run
// of 16 or more code characters: the run becomes "<hidden>", as the log does
// for tokens.
std::string maskDeviceCodes(std::string_view text) {
    constexpr std::string_view word = "device_code";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (startsWithNoCase(text, i, word)) {
            size_t p = i + word.size();
            while (p < text.size() && std::string_view("\"=: ").find(text[p]) != std::string_view::npos) ++p;
            size_t end = p;
            while (end < text.size() && isCodeChar(text[end])) ++end;
            // At least one separator and 16 code characters are needed, so ordinary prose about a
            // device_code stays readable. "device_code=" with a run of 16 becomes
            // "device_code=<hidden>"; with 15 it is copied unchanged. The key and separators are
            // kept to show what was hidden.
            if (p > i + word.size() && end - p >= kMinSecret) {
                out.append(text.substr(i, p - i));
                out += "<hidden>";
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string replaceAll(std::string text, const std::string& secret) {
    // An empty secret would match at every position and the loop below would never advance.
    if (secret.empty()) return text;
    std::string out;
    size_t at = 0;
    while (true) {
        const size_t next = text.find(secret, at);
        if (next == std::string::npos) break;
        out.append(text, at, next - at);
        out += "<hidden>";
        at = next + secret.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::vector<std::string> secretsOf(const AppModel& model) {
    std::vector<std::string> out;
    for (const std::string* s : {&model.session().access, &model.session().refresh})
        if (!s->empty()) out.push_back(*s);
    return out;
}

}  // namespace

std::string mask(std::string_view text, const std::vector<std::string>& secrets) {
    // The text is repaired to valid UTF-8 before any matching, and each secret goes through the
    // same repair; otherwise a secret holding invalid bytes would no longer match its repaired
    // copy. Literal secrets come last, to catch what the patterns left.
    std::string out = maskDeviceCodes(Log::redact(toValidUtf8(text)));
    for (const auto& s : secrets) out = replaceAll(std::move(out), toValidUtf8(s));
    return out;
}

nlohmann::json report(AppModel& model) {
    const auto secrets = secretsOf(model);
    auto str = [&](std::string_view s) { return mask(s, secrets); };
    // Sorting gives the same list whatever order the product's formats or scopes arrive in.
    auto sortedNames = [&](auto values) {
        std::vector<std::string> names;
        for (auto v : values) names.push_back(str(v.rawValue()));
        std::sort(names.begin(), names.end());
        return names;
    };

    nlohmann::json plugins = nlohmann::json::array();
    for (const auto& [id, product] : model.installed()) {
        std::vector<Format> formats;
        for (Format::Value f : product.formats()) formats.push_back(Format(f));
        std::vector<InstalledBundle::Scope> scopes;
        for (InstalledBundle::Scope::Value v : product.scopes()) scopes.push_back(InstalledBundle::Scope(v));
        plugins.push_back({{"id", str(id)},
                           {"version", str(product.version())},
                           {"formats", sortedNames(formats)},
                           {"scope", sortedNames(scopes)}});
    }

    nlohmann::json unknown = nlohmann::json::array();
    for (const auto& b : model.unknownBundles()) unknown.push_back(str(b.bundleId));

    nlohmann::json receipts = nlohmann::json::array();
    for (const auto& r : model.receipts.all())
        receipts.push_back(str(r.product + " " + r.version + " " + std::string(r.scope.rawValue()) + " " +
                               std::to_string(r.files.size()) + " file(s)"));

    nlohmann::json formats = nlohmann::json::array();
    for (Format f : model.settings().formats) formats.push_back(str(f.rawValue()));

    nlohmann::json jobs = nlohmann::json::array();
    const auto& all = model.jobs();
    // Keeps the last kJobs entries in their order: with 25 jobs it starts at index 5, with 20 or
    // fewer at 0. Comparing first keeps the unsigned subtraction from wrapping.
    for (size_t i = all.size() > kJobs ? all.size() - kJobs : 0; i < all.size(); ++i)
        jobs.push_back({{"kind", str(all[i].kind.rawValue())},
                        {"product", str(all[i].productId)},
                        {"phase", str(all[i].phase.text())},
                        {"note", str(all[i].note)}});

    nlohmann::json log = nlohmann::json::array();
    for (const auto& line : Log::tail(kLogLines)) log.push_back(str(line));

    // Stays null while the model has no health result, so the report tells "not known" from "not
    // reachable".
    nlohmann::json reachable = nullptr;
    if (model.serverHealth()) reachable = *model.serverHealth();

    return {
        {"center", str(AppInfo::version())},
        {"os", str(Machine::osVersion())},
        {"model", str(Machine::model())},
        {"chip", str(Machine::chip())},
        {"machine", str(model.machine())},
        {"server", str(model.server())},
        {"serverReachable", reachable},
        {"catalogue", str(model.catalogueOrigin().label())},
        {"signedIn", model.session().signedIn()},
        {"account", str(model.session().accountId)},
        {"plugins", plugins},
        {"notInCatalogue", unknown},
        {"receipts", receipts},
        {"settings",
         {{"scope", str(model.settings().scope)}, {"formats", formats}, {"keepDownloads", model.settings().keepDownloads}}},
        {"cacheBytes", model.cache().bytes()},
        {"jobs", jobs},
        {"log", log},
    };
}

std::string text(AppModel& model) {
    // The replace handler makes dump substitute invalid UTF-8 instead of throwing. Device codes
    // already masked survive the second pass, since "<" is no code character and the run after the
    // key is then empty.
    const std::string pretty = report(model).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return mask(pretty, secretsOf(model));
}

std::string reportId(const nlohmann::json& reply) {
    // A reply that is no object, or has no string under "id", gives an empty string rather than an
    // exception.
    if (!reply.is_object()) return {};
    const auto it = reply.find("id");
    if (it == reply.end() || !it->is_string()) return {};
    const std::string valid = toValidUtf8(it->get<std::string>());
    std::string out;
    size_t characters = 0;
    // Only characters that are kept count towards the limit, so leading control characters do not
    // use it up. The limit is in code points: 64 of them can take up to 256 bytes.
    for (size_t i = 0; i < valid.size() && characters < kReportIdLimit;) {
        const unsigned char lead = static_cast<unsigned char>(valid[i]);
        // Reading the length from the lead byte alone relies on the repair above; in unrepaired
        // text a stray continuation byte would be taken for a lead.
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view ch(valid.data() + i, std::min(len, valid.size() - i));
        i += ch.size();
        // Control characters (C0, DEL, C1) would break the toast's line or hide text.
        if (lead < 0x20 || lead == 0x7F) continue;
        // C1 controls are U+0080 to U+009F, encoded as C2 80 to C2 9F. C2 85 is dropped, while C2
        // A0, the no-break space, is kept.
        if (lead == 0xC2 && ch.size() == 2 && static_cast<unsigned char>(ch[1]) < 0xA0) continue;
        out.append(ch);
        ++characters;
    }
    return out;
}

}  // namespace ql::Diagnostics
