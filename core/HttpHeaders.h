#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ql {

// Header fields in the order they were set. Names compare without regard to
// letter case, as HTTP defines them (HTTP/2 delivers them in lower case).
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // Sets the field; a later value for the same name replaces the earlier one in place.
    void set(std::string name, std::string value);
    // Appends a received field; a repeated name is joined with ", ".
    void append(std::string name, std::string value);
    void remove(std::string_view name);

    std::optional<std::string> get(std::string_view name) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }
    void clear() { fields_.clear(); }

    static bool sameName(std::string_view a, std::string_view b);

private:
    std::vector<Field> fields_;
};

}  // namespace ql
