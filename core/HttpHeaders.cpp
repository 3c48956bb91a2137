/*
 * Keeps header fields in a plain list that is searched from the front. Because set and append both
 * look for the name before adding it, a name has at most one entry, and get can stop at the first
 * match.
 */
#include "core/HttpHeaders.h"

#include <algorithm>

namespace ql {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
    for (const Field& f : fields) set(f.first, f.second);
}

bool HttpHeaders::sameName(std::string_view a, std::string_view b) {
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void HttpHeaders::set(std::string name, std::string value) {
    for (Field& f : fields_) {
        if (sameName(f.first, name)) {
            f.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::append(std::string name, std::string value) {
    for (Field& f : fields_) {
        if (sameName(f.first, name)) {
            // "Vary: a" followed by "vary: b" leaves one field, "Vary" with "a, b".
            f.second += ", ";
            f.second += value;
            return;
        }
    }
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return sameName(f.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
    for (const Field& f : fields_)
        if (sameName(f.first, name)) return f.second;
    return std::nullopt;
}

}  // namespace ql
