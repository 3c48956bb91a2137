/*
 * Turns untrusted XML or binary property list bytes into an owned libplist tree and reads typed
 * values out of it. File contents go from read to parse, which measures them with withinLimits
 * before libplist sees them, because libplist's own recursion and copying cannot be bounded from
 * here. The two measuring passes allocate no libplist nodes. Failures on this path come back as an
 * empty optional, not as an exception thrown here.
 */
#include "platform/Plist.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ql {

namespace {

// Bounds both read and parse. At 67,108,864 bytes it also keeps parse's cast of the size to
// uint32_t lossless.
constexpr off_t maxBytes = 64 * 1024 * 1024;

// libplist recurses once per level when it builds and frees a tree, and
// copies a binary object each time it is referred to: a document nested a
// hundred thousand levels deep ends the process, one that shares objects
// cleverly fills the memory. Both are measured here first, without building
// anything, following the markup the way libplist reads it.
constexpr size_t maxNodes = 2'000'000;

// `at` must not exceed s.size(), or substr throws; callers pass a position that find returned. A
// tail shorter than the word compares unequal.
bool startsWith(std::string_view s, size_t at, std::string_view word) { return s.substr(at, word.size()) == word; }

// Counts open elements without matching their names. With <plist><dict/></plist> the depth goes to
// 1, stays there for the self-closing tag and returns to 0. Text without any '<' passes, and
// libplist then decides what it is.
bool xmlWithin(std::string_view s, size_t limit) {
    size_t depth = 0;
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        size_t skipTo = std::string_view::npos;
        size_t skipLen = 0;
        if (startsWith(s, i, "<?")) {
            skipTo = s.find("?>", i + 2), skipLen = 2;
        } else if (startsWith(s, i, "<!--")) {
            skipTo = s.find("-->", i + 4), skipLen = 3;
        } else if (startsWith(s, i, "<![CDATA[")) {
            // Markup inside CDATA is plain text, so it must not change the depth.
            skipTo = s.find("]]>", i + 9), skipLen = 3;
        } else if (startsWith(s, i, "<!DOCTYPE")) {
            // A DOCTYPE with an internal subset contains '>' in its declarations, so it ends at
            // "]>"; without one the first '>' ends it.
            const size_t at = s.find_first_of("[>", i + 9);
            if (at != std::string_view::npos && s[at] == '[')
                skipTo = s.find("]>", at), skipLen = 2;
            else
                skipTo = at, skipLen = 1;
        } else if (startsWith(s, i, "<!")) {
            return false;  // nothing libplist reads
        } else {
            // A tag that is never closed, or that meets another '<' first, is refused, since the
            // depth could not be followed past it.
            const size_t end = s.find_first_of("<>", i + 1);
            if (end == std::string_view::npos || s[end] == '<') return false;
            if (s[i + 1] == '/') {
                if (depth == 0) return false;
                --depth;
            } else if (s[end - 1] != '/' && ++depth > limit) {
                return false;
            }
            i = end + 1;
            continue;
        }
        if (skipTo == std::string_view::npos) return false;
        i = skipTo + skipLen;
    }
    return true;
}

// The caller guarantees that at + size lies within s and that size is at most 8; the bytes 01 00
// give 256.
uint64_t bigEndian(std::string_view s, size_t at, size_t size) {
    uint64_t v = 0;
    for (size_t k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

// A binary property list ("bplist00"): the offset table and trailer are
// checked, then the object graph is walked from the top object without
// recursion. Cycles, depth above `limit` and more than maxNodes nodes once
// every reference is copied are refused.
bool binaryWithin(std::string_view s, size_t limit) {
    constexpr size_t header = 8, trailer = 32;
    if (s.size() < header + trailer) return false;
    const size_t t = s.size() - trailer;
    const size_t offsetSize = static_cast<unsigned char>(s[t + 6]);
    const size_t refSize = static_cast<unsigned char>(s[t + 7]);
    const uint64_t count = bigEndian(s, t + 8, 8);
    const uint64_t top = bigEndian(s, t + 16, 8);
    const uint64_t table = bigEndian(s, t + 24, 8);
    // Widths beyond 8 would not fit the uint64_t that bigEndian returns, and a zero offsetSize
    // would divide by zero below.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (count == 0 || count > maxNodes || top >= count || table < header || table > t) return false;
    // Dividing instead of multiplying count by offsetSize avoids overflow. From here on, each
    // index below count has its table entry inside the buffer.
    if ((t - table) / offsetSize < count) return false;

    // The references an object holds, or false when it cannot be read.
    auto children = [&](uint64_t index, std::vector<uint64_t>& out) {
        out.clear();
        const uint64_t at = bigEndian(s, static_cast<size_t>(table + index * offsetSize), offsetSize);
        if (at < header || at >= table) return false;
        const auto marker = static_cast<unsigned char>(s[at]);
        const unsigned type = marker >> 4;
        // Only arrays, sets and dictionaries hold references; other objects are leaves with an
        // empty list.
        if (type != 0xA && type != 0xC && type != 0xD) return true;
        uint64_t n = marker & 0x0F;
        size_t pos = static_cast<size_t>(at) + 1;
        // A low nibble of 0x0F means the count follows as an integer object: AF 11 01 00 is an
        // array of 256 elements, while A3 holds its count of 3 directly.
        if (n == 0x0F) {
            if (pos >= table) return false;
            const auto intMarker = static_cast<unsigned char>(s[pos]);
            const size_t width = size_t(1) << (intMarker & 0x0F);
            if ((intMarker >> 4) != 0x1 || width > 8 || pos + 1 + width > table) return false;
            n = bigEndian(s, pos + 1, width);
            pos += 1 + width;
        }
        // A dictionary stores n key references and then n value references. The space check comes
        // before the loop, so a huge count cannot make it read past the table or grow the list.
        const uint64_t refs = type == 0xD ? 2 * n : n;
        if (n > maxNodes || (table - pos) / refSize < refs) return false;
        for (uint64_t k = 0; k < refs; ++k) {
            const uint64_t ref = bigEndian(s, pos + static_cast<size_t>(k) * refSize, refSize);
            // Keeps later indexing of state, height and nodes in range.
            if (ref >= count) return false;
            out.push_back(ref);
        }
        return true;
    };

    enum : uint8_t { unseen, open, done };
    std::vector<uint8_t> state(count, unseen);
    std::vector<uint32_t> height(count, 0);
    std::vector<uint64_t> nodes(count, 0);  // the object's size once references are copied
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> kids;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({top, {}});
    if (!children(top, stack.back().kids)) return false;
    state[top] = open;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.kids.size()) {
            const uint64_t kid = f.kids[f.next++];
            if (state[kid] == open) return false;  // a cycle
            // A shared object is walked once; its stored height and size are still added for each
            // parent that refers to it.
            if (state[kid] == done) continue;
            if (stack.size() + 1 > limit) return false;
            Frame child{kid, {}};
            if (!children(kid, child.kids)) return false;
            state[kid] = open;
            // May reallocate the stack and leave f dangling, so the loop starts over and takes
            // back() again.
            stack.push_back(std::move(child));
            continue;
        }
        uint32_t h = 0;
        uint64_t n = 1;
        // Runs once all children are done. An array holding the same string twice counts 1 + 1 + 1
        // = 3. Arrays that each refer twice to the next, 20 levels above one leaf, reach 2,097,151
        // and are refused. Checking after each addition keeps n far from overflow.
        for (uint64_t kid : f.kids) {
            h = std::max(h, height[kid]);
            n += nodes[kid];
            if (n > maxNodes) return false;
        }
        height[f.index] = h + 1;
        nodes[f.index] = n;
        state[f.index] = done;
        // The stack check alone misses an object first reached by a short path and later shared
        // from deeper down; its stored height reveals the longer path.
        if (height[f.index] > limit) return false;
        stack.pop_back();
    }
    return true;
}

}  // namespace

bool Plist::withinLimits(std::string_view bytes, size_t maxDepth) {
    if (bytes.substr(0, 8) == "bplist00") return binaryWithin(bytes, maxDepth);
    return xmlWithin(bytes, maxDepth);
}

Plist::~Plist() {
    if (node_) plist_free(node_);
}

Plist& Plist::operator=(Plist&& other) noexcept {
    // Without this test, self-assignment would free the tree it is about to keep.
    if (this != &other) {
        if (node_) plist_free(node_);
        node_ = other.node_;
        other.node_ = nullptr;
    }
    return *this;
}

std::optional<Plist> Plist::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(maxBytes)) return std::nullopt;
    if (!withinLimits(bytes)) return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    if (!node) return std::nullopt;
    return Plist(node);
}

std::optional<Plist> Plist::read(const std::filesystem::path& file) {
    // O_NONBLOCK so that a fifo planted in place of the file cannot hang us.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the opened descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        // The file may grow after fstat, so the limit is applied again to what was actually read.
        if (bytes.size() > static_cast<size_t>(maxBytes)) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return parse(bytes);
}

Plist Plist::dictionary() { return Plist(plist_new_dict()); }

std::string Plist::xml() const {
    if (!node_) return {};
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_xml(node_, &out, &len);
    std::string text = out ? std::string(out, len) : std::string();
    // The buffer belongs to libplist and goes back through its own function, after the text has
    // been copied.
    if (out) plist_to_xml_free(out);
    return text;
}

// The returned node is borrowed from the tree and must not outlive it or be freed. Null and
// non-dictionary nodes give null, so lookups can be chained.
plist_t Plist::item(plist_t dict, const char* key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(dict, key);
}

std::optional<std::string> Plist::string(plist_t dict, const char* key) {
    plist_t v = item(dict, key);
    if (!v || plist_get_node_type(v) != PLIST_STRING) return std::nullopt;
    uint64_t len = 0;
    const char* p = plist_get_string_ptr(v, &len);
    // The value exists and is a string, so a missing buffer counts as empty text, not as absent.
    if (!p) return std::string();
    return std::string(p, static_cast<size_t>(len));
}

std::optional<uint64_t> Plist::integer(plist_t dict, const char* key) {
    plist_t v = item(dict, key);
    // Nothing is converted: a string "5" under the key gives none.
    if (!v || plist_get_node_type(v) != PLIST_UINT) return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(v, &value);
    return value;
}

}  // namespace ql
