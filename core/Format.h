#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace ql {

// The install format of a bundle. Wraps the three cases so that each can
// carry its names and folders, and still reads as Format::vst3 in switches.
class Format {
public:
    enum Value : uint8_t { vst3, au, app };

    constexpr Format(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view badge() const;
    std::string_view title() const;
    std::string_view ext() const;
    std::string_view userSubpath() const;
    std::string_view hosts() const;

    // Exactly the raw value, no case folding.
    static std::optional<Format> fromRaw(std::string_view raw);
    // A bundle's file extension, compared in lower case.
    static std::optional<Format> from(std::string_view ext);
    static const std::array<Format, 3>& allCases();

private:
    Value value_;
};

}  // namespace ql

template <>
struct std::hash<ql::Format> {
    size_t operator()(ql::Format f) const noexcept { return std::hash<std::string_view>()(f.rawValue()); }
};
