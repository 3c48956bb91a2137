#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <plist/plist.h>

namespace ql {

// An owned libplist tree (XML or binary property lists).
class Plist {
public:
    Plist() = default;
    explicit Plist(plist_t node) : node_(node) {}
    ~Plist();
    Plist(Plist&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    Plist& operator=(Plist&& other) noexcept;
    Plist(const Plist&) = delete;
    Plist& operator=(const Plist&) = delete;

    // None when the bytes are not a property list, or one nested deeper
    // than kMaxDepth levels (or too large once its shared objects are copied).
    static std::optional<Plist> parse(std::string_view bytes);
    static constexpr size_t kMaxDepth = 256;
    // Whether libplist can be given the bytes without running out of stack or memory.
    static bool withinLimits(std::string_view bytes, size_t maxDepth = kMaxDepth);
    // None when the file cannot be read (a regular file, at most 64 MB) or parsed.
    static std::optional<Plist> read(const std::filesystem::path& file);
    static Plist dictionary();

    plist_t node() const { return node_; }
    bool isDictionary() const { return node_ && plist_get_node_type(node_) == PLIST_DICT; }
    std::string xml() const;

    // Values of a dictionary node; none when absent or of another type.
    static plist_t item(plist_t dict, const char* key);
    static std::optional<std::string> string(plist_t dict, const char* key);
    static std::optional<uint64_t> integer(plist_t dict, const char* key);

private:
    plist_t node_ = nullptr;
};

}  // namespace ql
