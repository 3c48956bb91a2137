/*
 * Keeps the receipts as one JSON array and changes them by reading the whole list, editing it in
 * memory and writing it all back through save. load is the single reader and tells a missing file
 * from an unreadable one; record acts on that difference, while the other callers just see an
 * empty list. Receipts are picked by product and scope together.
 */
#include "engine/ReceiptStore.h"

#include <algorithm>

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/OwnFile.h"
#include "core/SecretFile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql {

ReceiptStore::ReceiptStore() : url(SecretFile::centerFolder() / "receipts.json") {}

std::vector<Receipt> ReceiptStore::load(ReadState* state) const {
    auto set = [&](ReadState s) {
        if (state) *state = s;
    };
    const OwnFile::Contents file = OwnFile::read(url, kMaxFileBytes, /*privateFile=*/true);
    if (!file.ok()) {
        set(file.status == OwnFile::Status::missing ? ReadState::missing : ReadState::unreadable);
        return {};
    }
    // One bad entry makes the whole file count as unreadable: out is local to the try block, so
    // the receipts read before the failure are dropped with it.
    try {
        const json doc = json::parse(file.bytes);
        if (!doc.is_array()) throw std::invalid_argument("not a list");
        std::vector<Receipt> out;
        for (const json& r : doc) out.push_back(Receipt::fromJson(r));
        set(ReadState::read);
        return out;
    } catch (const std::exception&) {
        set(ReadState::unreadable);
        return {};
    }
}

std::vector<Receipt> ReceiptStore::all() const { return load(); }

std::optional<Receipt> ReceiptStore::receipt(const std::string& product, InstalledBundle::Scope scope) const {
    for (Receipt& r : load())
        if (r.product == product && r.scope == scope) return std::move(r);
    return std::nullopt;
}

void ReceiptStore::save(const std::vector<Receipt>& receipts) const {
    SecretFile::createPrivateFolders(url.parent_path(), url);
    json doc = json::array();
    for (const Receipt& r : receipts) doc.push_back(r.toJson());
    // By default dump throws on a string that is not valid UTF-8; the replace handler writes
    // U+FFFD for the bad bytes, so an odd path does not stop the save.
    AtomicFile::write(url, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

void ReceiptStore::record(const std::string& product, InstalledBundle::Scope scope, const std::string& version,
                          const std::vector<Receipt::File>& files, const std::string& source,
                          const std::string& sha256) const {
    ReadState state;
    std::vector<Receipt> list = load(&state);
    if (state == ReadState::unreadable) {
        // Keep the damaged file for the user rather than writing over every
        // other product's receipts.
        fs::path aside = url;
        aside += ".unreadable-" + IsoDate::format(std::chrono::system_clock::now());
        std::error_code ec;
        fs::rename(url, aside, ec);
        Log::write(ec ? "receipts unreadable, could not keep a copy" : "receipts unreadable, kept as " + aside.filename().string());
    }

    auto first = std::find_if(list.begin(), list.end(),
                              [&](const Receipt& r) { return r.product == product && r.scope == scope; });
    Receipt updated = first != list.end() ? *first : Receipt{product, scope, "", {}, "", "", {}};

    // New files replace the old ones of the same format and leave the other formats alone. With an
    // AU and a VST3 recorded, recording a new VST3 keeps the AU entry, drops the old VST3 one and
    // adds the new.
    std::set<Format::Value> replaced;
    for (const auto& f : files) replaced.insert(f.format);
    std::vector<Receipt::File> kept;
    for (const auto& f : updated.files)
        if (!replaced.count(f.format)) kept.push_back(f);
    kept.insert(kept.end(), files.begin(), files.end());
    updated.files = std::move(kept);
    updated.version = version;
    updated.source = source;
    updated.sha256 = sha256;
    updated.installed = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());

    // Erases by product and scope, so duplicates go too, and the updated receipt moves to the end
    // of the file.
    std::erase_if(list, [&](const Receipt& r) { return r.product == product && r.scope == scope; });
    list.push_back(std::move(updated));
    save(list);
}

void ReceiptStore::forget(const std::string& product, InstalledBundle::Scope scope,
                          const std::set<std::string>& paths) const {
    std::vector<Receipt> list = load();
    auto first = std::find_if(list.begin(), list.end(),
                              [&](const Receipt& r) { return r.product == product && r.scope == scope; });
    // An unreadable file also ends here, as load gives an empty list, so forget does not write
    // over it.
    if (first == list.end()) return;
    std::erase_if(first->files, [&](const Receipt::File& f) { return paths.count(f.path) > 0; });
    if (first->files.empty()) list.erase(first);
    save(list);
}

}  // namespace ql
