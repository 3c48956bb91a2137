#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ql::DeveloperConfig {

// developer.json in the Center folder: an object of strings, or empty when
// the file is missing, unreadable, not an object, or any value is not a string.
std::map<std::string, std::string> file();

// QL_CENTER_SERVER when set and not empty; else the file's "server", when
// present (possibly empty); else none.
std::optional<std::string> server();

// A plain-http base on this computer: it begins with "http://127.0.0.1" or
// "http://localhost" and its host is exactly localhost, 127.0.0.1 or [::1]
// (so "http://localhost.example.net" is not local).
bool isLocal(std::string_view base);

// True when a developer server is given.
bool active();

}  // namespace ql::DeveloperConfig
