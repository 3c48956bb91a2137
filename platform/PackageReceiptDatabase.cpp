/*
 * Stores package receipts as pairs of files in one folder below a volume: "<identifier>.plist"
 * holds the record, "<identifier>.bom" a list of lines. write makes both, files reads the list
 * back, forget deletes the pair, and packages finds identifiers by reading the property lists.
 * Nothing is cached, so each call sees the folder as it is then. The identifier becomes a file
 * name, which is why write, files and forget check it first.
 */
#include "platform/PackageReceiptDatabase.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/regex.h>

#include "core/CenterError.h"
#include "platform/Plist.h"

namespace ql {

namespace fs = std::filesystem;

namespace {

// None for anything but a regular file, links included. An empty file gives an empty text, so
// files can tell an empty list from a missing one.
std::optional<std::string> readText(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text goes into a sibling ".tmp" file, and the rename then puts it in place of `p` in one
// step; `p` itself is not opened for writing.
void writeText(const fs::path& p, const std::string& text) {
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) throw CenterError(p.string() + " cannot be written.");
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) throw CenterError(p.string() + " cannot be written: " + ec.message() + ".");
}

}  // namespace

PackageReceiptDatabase::PackageReceiptDatabase(fs::path volume) : volume_(std::move(volume)) {}

fs::path PackageReceiptDatabase::folder() const { return volume_ / "private/var/db/receipts"; }

// A slash would lead to another folder, and a zero byte would cut the file name short in the
// system call: "com.example.tool" passes, "../x" does not.
bool PackageReceiptDatabase::isValidIdentifier(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

std::vector<std::string> PackageReceiptDatabase::packages(std::string_view pattern) const {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> re(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0, parse,
        status));
    // Reported before the folder is read, so a bad pattern throws even where there are no
    // receipts.
    if (U_FAILURE(status) || !re) throw CenterError("The pattern " + std::string(pattern) + " is not a valid expression.");

    std::vector<std::string> ids;
    std::error_code ec;
    // A missing folder sets `ec` at once and gives an empty list, not an error.
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".plist") continue;
        auto plist = Plist::read(it->path());
        if (!plist) continue;
        // The identifier comes from the content, not from the file's name. A file that cannot be
        // read or lacks the key is skipped.
        auto id = Plist::string(plist->node(), "PackageIdentifier");
        if (!id) continue;
        UErrorCode s = U_ZERO_ERROR;
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(*id);
        std::unique_ptr<icu::RegexMatcher> m(re->matcher(text, s));
        // The pattern has to cover the whole identifier: "com\.example" does not find
        // "com.example.tool", but "com\.example\..*" does.
        if (U_SUCCESS(s) && m && m->matches(s) && U_SUCCESS(s)) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    // unique removes only neighbours, so the sort must come first. Doubles arise when two files
    // carry the same identifier.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::optional<std::vector<std::string>> PackageReceiptDatabase::files(std::string_view id) const {
    if (!isValidIdentifier(id)) return std::nullopt;
    auto text = readText(folder() / (std::string(id) + ".bom"));
    if (!text) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines are dropped, so they do not come back from a list written with them.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

bool PackageReceiptDatabase::forget(std::string_view id) const {
    if (!isValidIdentifier(id)) return false;
    bool any = false;
    for (const char* ext : {".plist", ".bom"}) {
        fs::path p = folder() / (std::string(id) + ext);
        // One deleted file is enough for true, so half a pair can be forgotten too.
        if (::unlink(p.c_str()) == 0) any = true;
    }
    return any;
}

void PackageReceiptDatabase::write(const Record& r) const {
    if (!isValidIdentifier(r.identifier)) throw CenterError(r.identifier + " is not a package identifier.");
    std::error_code ec;
    fs::create_directories(folder(), ec);
    if (ec) throw CenterError(folder().string() + " cannot be made: " + ec.message() + ".");
    Plist plist = Plist::dictionary();
    // Seconds since 2001-01-01, the property-list epoch.
    plist_dict_set_item(plist.node(), "InstallDate",
                        plist_new_date(static_cast<int32_t>(std::time(nullptr) - 978307200), 0));
    // The dictionary takes over each new node, so none of them is freed here.
    plist_dict_set_item(plist.node(), "InstallPrefixPath", plist_new_string(r.installPrefix.c_str()));
    plist_dict_set_item(plist.node(), "InstallProcessName", plist_new_string(r.processName.c_str()));
    plist_dict_set_item(plist.node(), "PackageFileName", plist_new_string(r.packageFileName.c_str()));
    plist_dict_set_item(plist.node(), "PackageIdentifier", plist_new_string(r.identifier.c_str()));
    plist_dict_set_item(plist.node(), "PackageVersion", plist_new_string(r.version.c_str()));
    std::string bom;
    for (const auto& line : r.bom) bom += line + "\n";
    // The list is written before the property list. packages looks only at ".plist" files, so a
    // new receipt does not show up there before its list is in place.
    writeText(folder() / (r.identifier + ".bom"), bom);
    writeText(folder() / (r.identifier + ".plist"), plist.xml());
}

}  // namespace ql
