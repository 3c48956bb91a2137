#include "platform/SafeExtract.h"

#include <cerrno>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "core/CenterError.h"
#include "platform/LinkGuard.h"

namespace ql::SafeExtract {

namespace fs = std::filesystem;

namespace {

struct Reader {
    archive* a = archive_read_new();
    ~Reader() { archive_read_free(a); }
};

struct Writer {
    archive* a = archive_write_disk_new();
    ~Writer() { archive_write_free(a); }
};

std::string errorText(archive* a, const char* fallback) {
    const char* s = archive_error_string(a);
    return s && *s ? s : fallback;
}

// The entry's name as a clean relative path; empty for the archive's own
// top folder ("." or "./"). Throws for absolute paths and "..".
std::string cleanName(const std::string& archiveName, const char* raw) {
    if (!raw || !*raw) throw CenterError(archiveName + ": an entry without a name was refused.");
    std::string name = raw;
    if (name.front() == '/') throw CenterError(archiveName + ": " + name + ": an absolute path was refused.");
    std::string out;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        if (part == "..") throw CenterError(archiveName + ": " + name + ": a path with \"..\" was refused.");
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out;
}

// Folders of the destination already known to be real folders, so that each
// entry looks at its parents once, not once per entry. Relative names: the
// extraction runs inside the destination.
class CheckedFolders {
public:
    bool has(const std::string& rel) const { return folders_.count(rel) != 0; }
    // Every parent of an entry that was written, and the entry itself when it
    // is a folder: what libarchive made on the way is a real folder.
    void add(const std::string& rel, bool isFolder) {
        size_t pos = 0;
        while ((pos = rel.find('/', pos)) != std::string::npos) folders_.insert(rel.substr(0, pos++));
        if (isFolder) folders_.insert(rel);
    }
    // Something else took the place (a folder replaced by a file or link):
    // nothing at or below it is known any more.
    void forget(const std::string& rel) {
        folders_.erase(rel);
        const std::string below = rel + "/";
        for (auto it = folders_.lower_bound(below); it != folders_.end() && it->starts_with(below);)
            it = folders_.erase(it);
    }

private:
    std::set<std::string> folders_;
};

// Nothing may be written through something that is not a real folder.
void checkParents(const std::string& archiveName, const std::string& rel, const CheckedFolders& checked) {
    size_t pos = 0;
    while ((pos = rel.find('/', pos)) != std::string::npos) {
        const std::string prefix = rel.substr(0, pos);
        ++pos;
        if (checked.has(prefix)) continue;
        struct stat st {};
        if (::lstat(prefix.c_str(), &st) != 0) {
            if (errno == ENOENT) return;  // missing: made as a folder
            throw CenterError(archiveName + ": " + rel + ": a place that cannot be looked at was refused.");
        }
        if (!S_ISDIR(st.st_mode))
            throw CenterError(archiveName + ": " + rel + ": writing through a link or file was refused.");
    }
}

void removeLinks(const std::vector<std::string>& links) {
    for (const auto& rel : links) {
        struct stat st {};
        if (::lstat(rel.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(rel.c_str());
    }
}

void unpackEntries(archive* r, archive* w, const std::string& archiveName, const fs::path& dest,
                   std::vector<std::string>& links) {
    CheckedFolders checked;
    for (;;) {
        archive_entry* e = nullptr;
        int rc = archive_read_next_header(r, &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN)
            throw CenterError(archiveName + " cannot be read: " + errorText(r, "damaged archive") + ".");

        const char* rawName = archive_entry_pathname(e);
        if (!rawName) rawName = archive_entry_pathname_utf8(e);
        std::string rel = cleanName(archiveName, rawName);
        if (rel.empty()) {
            archive_read_data_skip(r);
            continue;
        }
        checkParents(archiveName, rel, checked);
        struct stat existing {};
        if (::lstat(rel.c_str(), &existing) == 0) {
            if (S_ISLNK(existing.st_mode))
                throw CenterError(archiveName + ": " + rel + ": writing over a link was refused.");
        } else if (errno != ENOENT) {
            throw CenterError(archiveName + ": " + rel + ": a place that cannot be looked at was refused.");
        }

        const char* hard = archive_entry_hardlink(e);
        if (hard) {
            std::string target = cleanName(archiveName, hard);
            checkParents(archiveName, target, checked);
            struct stat st {};
            if (target.empty() || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                throw CenterError(archiveName + ": " + rel + ": a hard link to " + target +
                                  ", which is not a file of the archive, was refused.");
            archive_entry_set_hardlink(e, target.c_str());
        } else {
            switch (archive_entry_filetype(e)) {
                case AE_IFREG:
                case AE_IFDIR:
                    break;
                case AE_IFLNK: {
                    const char* target = archive_entry_symlink(e);
                    if (!target) target = archive_entry_symlink_utf8(e);
                    if (!target || !LinkGuard::staysInside(dest, rel, target))
                        throw CenterError(archiveName + ": " + rel + ": a link leading out of the folder was refused.");
                    links.push_back(rel);
                    break;
                }
                default:
                    throw CenterError(archiveName + ": " + rel + ": a device, fifo or socket was refused.");
            }
        }
        archive_entry_set_perm(e, archive_entry_perm(e) & ~static_cast<mode_t>(S_ISUID | S_ISGID));
        archive_entry_set_pathname(e, rel.c_str());
        const bool isFolder = !hard && archive_entry_filetype(e) == AE_IFDIR;
        if (!isFolder) checked.forget(rel);

        rc = archive_write_header(w, e);
        if (rc < ARCHIVE_WARN)
            throw CenterError(archiveName + ": " + rel + " cannot be written: " + errorText(w, "write failed") + ".");
        if (archive_entry_size(e) > 0 || !archive_entry_size_is_set(e)) {
            const void* buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                rc = archive_read_data_block(r, &buf, &size, &offset);
                if (rc == ARCHIVE_EOF) break;
                if (rc < ARCHIVE_WARN)
                    throw CenterError(archiveName + " cannot be read: " + errorText(r, "damaged archive") + ".");
                if (archive_write_data_block(w, buf, size, offset) < ARCHIVE_WARN)
                    throw CenterError(archiveName + ": " + rel + " cannot be written: " +
                                      errorText(w, "write failed") + ".");
            }
        }
        if (archive_write_finish_entry(w) < ARCHIVE_WARN)
            throw CenterError(archiveName + ": " + rel + " cannot be written: " + errorText(w, "write failed") + ".");
        checked.add(rel, isFolder);
    }
    if (archive_write_close(w) < ARCHIVE_WARN)
        throw CenterError(archiveName + " cannot be unpacked: " + errorText(w, "write failed") + ".");

    // Links checked one by one can still form a way out together; look at
    // each again now that all of them are there.
    for (const auto& rel : links) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(rel.c_str(), target.data(), target.size());
        if (n < 0) continue;
        target.resize(static_cast<size_t>(n));
        if (!LinkGuard::staysInside(dest, rel, target))
            throw CenterError(archiveName + ": " + rel + ": a link leading out of the folder was refused.");
    }
}

// The process works inside the destination while it unpacks, so every name
// is short and relative (libarchive's own link check then looks at the
// entry's few folders, not at every folder from the root down); the old
// working folder comes back however the unpack ends.
class InsideFolder {
public:
    InsideFolder(const fs::path& dest) {
        old_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool ok = old_ >= 0 && fd >= 0 && ::fchdir(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            if (old_ >= 0) ::close(old_);
            throw CenterError(dest.string() + " is not a folder that can be unpacked into.");
        }
    }
    ~InsideFolder() {
        [[maybe_unused]] int rc = ::fchdir(old_);
        ::close(old_);
    }
    InsideFolder(const InsideFolder&) = delete;
    InsideFolder& operator=(const InsideFolder&) = delete;

private:
    int old_ = -1;
};

}  // namespace

void unpack(const fs::path& archivePath, const fs::path& destIn, Kind kind) {
    const std::string archiveName = archivePath.filename().string();
    std::error_code ec;
    // Real folders all the way, so the link checks below see the true tree.
    fs::path dest = fs::canonical(destIn, ec);
    if (ec || !fs::is_directory(dest, ec))
        throw CenterError(destIn.string() + " is not a folder that can be unpacked into.");

    Reader r;
    switch (kind) {
        case Kind::zip:
            archive_read_support_format_zip(r.a);
            break;
        case Kind::cpio:
            archive_read_support_filter_all(r.a);
            archive_read_support_format_cpio(r.a);
            break;
        case Kind::xar:
            archive_read_support_format_xar(r.a);
            break;
    }
    if (archive_read_open_filename(r.a, archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        throw CenterError(archiveName + " cannot be opened: " + errorText(r.a, "not an archive") + ".");

    Writer w;
    // No ARCHIVE_EXTRACT_SECURE_SYMLINKS: it opens every folder of every
    // entry's path again. The checks above refuse the same entries (a link
    // or file among the parents, a link at the place), each folder looked at
    // once.
    archive_write_disk_set_options(w.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    InsideFolder inside(dest);
    std::vector<std::string> links;
    try {
        unpackEntries(r.a, w.a, archiveName, dest, links);
    } catch (...) {
        removeLinks(links);
        throw;
    }
}

}  // namespace ql::SafeExtract
