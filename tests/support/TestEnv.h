/*
 * Ties temporary folders and environment variables to C++ scopes, and adds helpers for repeatable
 * bytes, whole-file access and the text of a thrown error. TempDir and ScopedEnv cannot be copied,
 * so each cleanup happens once.
 */
#pragma once

// Small helpers every test folder shares: private temporary folders and
// environment overrides that undo themselves.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/ApiError.h"
#include "core/CenterError.h"

namespace ql::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qltest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken the owner's rights away from the folder, and remove_all() needs
        // them to list and empty it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    // An empty `value` unsets the variable for the scope. Nested overrides of one name have to end
    // in reverse order, as local variables do, or an outer value would be lost.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // Copied into a string because setenv() may invalidate the pointer that getenv() returned.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Bytes that look random and depend only on the seed.
inline std::string seededBytes(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same everywhere. Seed 0 starts
    // at x = 1; the first step gives 1015568748, whose top byte is 60, the character '<'. The top
    // byte is used because the low bits of such a generator repeat after short periods.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// The sentence a call fails with (ApiErrors with their code), or "(no error)".
template <typename Fn>
std::string messageOf(Fn&& fn) {
    try {
        // The call's result is dropped, and exceptions of other types pass through to the caller.
        fn();
    } catch (const CenterError& e) {
        return e.message;
    } catch (const ApiError& e) {
        return "ApiError " + e.code + ": " + e.message;
    }
    return "(no error)";
}

inline std::string readFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, just like an empty one.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::filesystem::path& p, std::string_view data) {
    // A bare file name has no parent folder to create. An existing file is replaced, not appended
    // to.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace ql::test
