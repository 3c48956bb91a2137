#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Receipt.h"

namespace ql {

// receipts.json, read whole and written whole (atomically) on every change.
struct ReceiptStore {
    std::filesystem::path url;

    // receipts.json in the Center folder.
    ReceiptStore();
    explicit ReceiptStore(std::filesystem::path url) : url(std::move(url)) {}

    // Every receipt in file order; a missing or unreadable file gives none.
    std::vector<Receipt> all() const;
    std::optional<Receipt> receipt(const std::string& product, InstalledBundle::Scope scope) const;

    // Throws CenterError when the folder or the file cannot be written.
    void save(const std::vector<Receipt>& receipts) const;
    void record(const std::string& product, InstalledBundle::Scope scope, const std::string& version,
                const std::vector<Receipt::File>& files, const std::string& source, const std::string& sha256) const;
    void forget(const std::string& product, InstalledBundle::Scope scope, const std::set<std::string>& paths) const;

private:
    enum class ReadState { missing, read, unreadable };
    // A receipts file larger than this is not one the Center wrote.
    static constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;
    std::vector<Receipt> load(ReadState* state = nullptr) const;
};

}  // namespace ql
