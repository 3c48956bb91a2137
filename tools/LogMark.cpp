#include "tools/LogMark.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/Log.h"

namespace fs = std::filesystem;

namespace ql::SelfTest {

namespace {

LogMark::File identify(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size)};
}

std::string readFrom(const fs::path& file, uint64_t offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "";
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

LogMark LogMark::now() { return {identify(Log::url()), identify(Log::rotatedUrl())}; }

std::string LogMark::textSince() const {
    const File now = identify(Log::url());
    // A file that shrank was begun afresh: all of it is new.
    auto restOf = [&](const fs::path& file, const File& seen) {
        return readFrom(file, seen.size >= current.size ? current.size : 0);
    };
    if (now.same(current)) return restOf(Log::url(), now);
    std::string text;
    const File old = identify(Log::rotatedUrl());
    // An older file that is not the one seen at the mark was rotated since.
    if (old.exists && !old.same(older))
        text += old.same(current) ? restOf(Log::rotatedUrl(), old) : readFrom(Log::rotatedUrl(), 0);
    if (now.exists) text += readFrom(Log::url(), 0);
    return text;
}

}  // namespace ql::SelfTest
