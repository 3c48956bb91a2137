#include "platform/Plist.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {

namespace {

constexpr off_t maxBytes = 64 * 1024 * 1024;

}  // namespace

Plist::~Plist() {
    if (node_) plist_free(node_);
}

Plist& Plist::operator=(Plist&& other) noexcept {
    if (this != &other) {
        if (node_) plist_free(node_);
        node_ = other.node_;
        other.node_ = nullptr;
    }
    return *this;
}

std::optional<Plist> Plist::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(maxBytes)) return std::nullopt;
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
    if (out) plist_to_xml_free(out);
    return text;
}

plist_t Plist::item(plist_t dict, const char* key) {
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(dict, key);
}

std::optional<std::string> Plist::string(plist_t dict, const char* key) {
    plist_t v = item(dict, key);
    if (!v || plist_get_node_type(v) != PLIST_STRING) return std::nullopt;
    uint64_t len = 0;
    const char* p = plist_get_string_ptr(v, &len);
    if (!p) return std::string();
    return std::string(p, static_cast<size_t>(len));
}

std::optional<uint64_t> Plist::integer(plist_t dict, const char* key) {
    plist_t v = item(dict, key);
    if (!v || plist_get_node_type(v) != PLIST_UINT) return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(v, &value);
    return value;
}

}  // namespace ql
