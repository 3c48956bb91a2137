/*
 * Turns a receipt into JSON and back, using the same keys both ways. Reading is strict: need and
 * text stop at the first missing key or wrong type with std::invalid_argument, so no half-filled
 * receipt comes out.
 */
#include "engine/Receipt.h"

#include <stdexcept>

namespace ql {

using nlohmann::json;

namespace {

// The result points into obj, so obj must outlive it. A key holding null counts as present here;
// text then refuses it for its type.
const json& need(const json& obj, const char* key) {
    if (!obj.is_object()) throw std::invalid_argument("not an object");
    auto it = obj.find(key);
    if (it == obj.end()) throw std::invalid_argument(std::string("missing ") + key);
    return *it;
}

std::string text(const json& obj, const char* key) {
    const json& v = need(obj, key);
    if (!v.is_string()) throw std::invalid_argument(std::string("not text: ") + key);
    return v.get<std::string>();
}

}  // namespace

Receipt Receipt::fromJson(const json& j) {
    const auto scope = InstalledBundle::Scope::fromRaw(text(j, "scope"));
    if (!scope) throw std::invalid_argument("bad scope");
    const auto installed = IsoDate::parse(text(j, "installed"));
    if (!installed) throw std::invalid_argument("bad date");
    const json& files = need(j, "files");
    if (!files.is_array()) throw std::invalid_argument("files not a list");
    std::vector<File> list;
    for (const json& f : files) {
        const auto format = Format::fromRaw(text(f, "format"));
        if (!format) throw std::invalid_argument("bad format");
        list.push_back(File{text(f, "path"), *format, text(f, "bundleId"), text(f, "version")});
    }
    return Receipt{text(j, "product"), *scope,           text(j, "version"), std::move(list),
                   text(j, "source"),  text(j, "sha256"), *installed};
}

json Receipt::toJson() const {
    // An explicit array, because a default json is null: a receipt without files must come out as
    // [], which fromJson accepts, and not as null, which it refuses.
    json fs = json::array();
    for (const File& f : files)
        fs.push_back({{"path", f.path},
                      {"format", std::string(f.format.rawValue())},
                      {"bundleId", f.bundleId},
                      {"version", f.version}});
    return {{"product", product},
            {"scope", std::string(scope.rawValue())},
            {"version", version},
            {"files", fs},
            {"source", source},
            {"sha256", sha256},
            {"installed", IsoDate::format(installed)}};
}

}  // namespace ql
