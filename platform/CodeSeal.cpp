/*
 * Makes and checks a plist that lists what a bundle holds. Signing and checking start with the
 * same walk, which maps paths below the bundle to kind, mode and link target; several threads then
 * add the hashes of the regular files. Signing writes that map out as the plist once the contents
 * have passed, and checking compares map and plist both ways, so added, changed and missing
 * entries show up. A deep check cuts the maps of nested bundles out of the outer one instead of
 * walking again.
 */
#include "platform/CodeSeal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/CenterError.h"
#include "core/Utf8.h"
#include "platform/BundleInfo.h"
#include "platform/LinkGuard.h"
#include "platform/Plist.h"

namespace ql::CodeSeal {

namespace fs = std::filesystem;

namespace {

// Must stay the parent of sealPath and have no slash at either end, since it is compared with
// whole relative paths from the walk.
constexpr const char* sealFolder = "Contents/_CodeSignature";

// A device, fifo or socket stays `other`, which contentFaults turns into a fault.
enum class Kind { file, link, folder, other };

// The mode is the full st_mode with its type bits, so it has to be masked with 0777 before it is
// compared or stored.
struct Found {
    Kind kind = Kind::other;
    mode_t mode = 0;
    std::string target;  // links
    std::string sha256;  // files; empty when the file cannot be read
};

// A link has only its target filled in, a file only its hash and mode; `link` tells which of them
// count.
struct Sealed {
    bool link = false;
    std::string sha256;
    uint64_t mode = 0;
    std::string target;
};

// The keys of `files` are spelled like those of a Tree, relative to the bundle, so either map can
// be searched with the other's keys.
struct Seal {
    std::string identifier;
    std::optional<std::string> team;
    std::map<std::string, Sealed> files;
};

using Tree = std::map<std::string, Found>;

// One read buffer for every file a check hashes, made once and never
// cleared: a fresh zero-filled megabyte per file costs more than hashing a
// small file.
char* readBuffer(size_t& size) {
    // thread_local gives each hashing thread its own 1,048,576 bytes, so two files hashed at once
    // don't overwrite each other's data.
    static constexpr size_t kSize = 1 << 20;
    thread_local std::unique_ptr<char[]> buf(new char[kSize]);
    size = kSize;
    return buf.get();
}

// Fetched once and shared by the threads, which spares a lookup of the algorithm for each file;
// EVP_sha256 steps in when the fetch fails.
const EVP_MD* sha256Md() {
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA256", nullptr),
                                                                      EVP_MD_free);
    return md ? md.get() : EVP_sha256();
}

// The SHA-256 of the file `rel` below the folder `rootFd` as lower-case hex,
// when the file opened is the very one the walk saw (`seen`): a folder on the
// way turned into a link since would lead elsewhere. Empty when it cannot be
// read.
std::string sha256Of(int rootFd, const std::string& rel, const struct stat& seen) {
    // O_NOFOLLOW guards just the last part of the path, so device and inode are compared below to
    // catch a changed folder on the way. O_NONBLOCK keeps the open from hanging if a fifo has
    // taken the file's place.
    const int fd = ::openat(rootFd, rel.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
    // The context is reused for later files on this thread; EVP_DigestInit_ex starts it afresh,
    // even after a hash that was broken off.
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ok = ok && ctx && EVP_DigestInit_ex(ctx.get(), sha256Md(), nullptr) == 1;
    size_t size = 0;
    char* buf = readBuffer(size);
    // Reading 0 bytes ends the loop with `ok` still true. An empty file therefore gets a full
    // digest, and an empty result stands for failure alone.
    while (ok) {
        ssize_t n = ::read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
    static const char* hex = "0123456789abcdef";
    // Two digits a byte, the high half first: 0xA7 becomes "a7", and the 32 bytes of a SHA-256
    // become 64 characters.
    std::string out(2 * len, '\0');
    for (unsigned int i = 0; i < len; ++i) {
        out[2 * i] = hex[md[i] >> 4];
        out[2 * i + 1] = hex[md[i] & 0x0F];
    }
    return out;
}

// readlinkat adds no terminating null, so the buffer is cut to the length it reports. A link that
// cannot be read gives an empty target.
std::string readLinkAt(int dirFd, const char* name) {
    std::string target(4096, '\0');
    ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
    if (n < 0) return {};
    target.resize(static_cast<size_t>(n));
    return target;
}

// A file the walk found, to be hashed.
struct ToHash {
    // Both pointers lead into the Tree's own nodes. std::map leaves nodes in place when others are
    // inserted, so they hold while the walk goes on, but an entry must not be erased before
    // hashing ends.
    const std::string* rel;
    Found* found;
    struct stat st;
};

// Everything below the bundle folder except the seal's own folder, without
// following links; folders are listed too. Each folder is opened once and
// its entries are looked at relative to it. What cannot be listed or looked
// at goes into `unreadable`, and so does what lies too deep to be named by
// its path, which the other tools could not reach: a seal check that skipped
// it would pass files it never saw.
void walkFolder(int fd, size_t rootLength, const std::string& rel, Tree& out, std::vector<ToHash>& files,
                std::vector<std::string>& unreadable) {
    // On success the stream owns `fd` and closedir closes it; on failure it is still ours to
    // close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        unreadable.push_back(rel.empty() ? "." : rel);
        return;
    }
    std::vector<std::string> names;
    // readdir returns null at the end and on an error alike. Only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    // Kept now, because the calls below may change errno. After a listing error the names already
    // read are still walked, and the folder itself is reported at the end.
    const bool listed = errno == 0;
    const int dirFd = ::dirfd(dir);
    for (const std::string& name : names) {
        std::string child = rel.empty() ? name : rel + "/" + name;
        // The whole path is compared, so just the seal folder of the walked bundle is left out.
        // Those of nested bundles stay in: the outer seal covers them, and nestedBundles looks for
        // them.
        if (child == sealFolder) continue;
        struct stat st {};
        // Counts the root, one slash and the child, with room left for the final null. With a
        // PATH_MAX of 1024 and a root of 20 characters, a child of 1002 makes 1023 and passes; one
        // of 1003 is reported.
        if (rootLength + 1 + child.size() >= PATH_MAX ||
            ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            unreadable.push_back(std::move(child));
            continue;
        }
        Found f;
        f.mode = st.st_mode;
        if (S_ISREG(st.st_mode)) {
            f.kind = Kind::file;
        } else if (S_ISLNK(st.st_mode)) {
            f.kind = Kind::link;
            f.target = readLinkAt(dirFd, name.c_str());
        } else if (S_ISDIR(st.st_mode)) {
            f.kind = Kind::folder;
        }
        const auto at = out.emplace(child, std::move(f)).first;
        if (at->second.kind == Kind::file) files.push_back({&at->first, &at->second, st});
        if (at->second.kind != Kind::folder) continue;
        // The entry may have changed since fstatat: O_DIRECTORY and O_NOFOLLOW refuse a file or
        // link now in its place. The recursive call takes over `sub` and closes it. Each level
        // keeps its own folder open meanwhile, so depth costs descriptors.
        const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            unreadable.push_back(std::move(child));
        else
            walkFolder(sub, rootLength, child, out, files, unreadable);
    }
    ::closedir(dir);
    if (!listed) unreadable.push_back(rel.empty() ? "." : rel);
}

// Hashes the files on a few threads, the biggest first: opening and reading
// many small files costs the system more than the hashing does, and that
// cost shares out over the cores.
void hashAll(int rootFd, std::vector<ToHash>& files) {
    // Starting with the biggest keeps a long file from being picked up last, with one thread busy
    // and the others idle.
    std::sort(files.begin(), files.end(), [](const ToHash& a, const ToHash& b) { return a.st.st_size > b.st.st_size; });
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to one thread, so no two write the same Found. Relaxed order
        // is enough: the list is complete before the threads start, and join makes their hashes
        // visible to the caller.
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
            files[i].found->sha256 = sha256Of(rootFd, *files[i].rel, files[i].st);
    };
    constexpr size_t kFilesPerThread = 256;
    // 100 files give 100 / 256 + 1 = 1, the calling thread alone; 600 give 3. Four threads and the
    // number of cores are the upper limits, and max covers a hardware_concurrency of 0, meaning
    // unknown.
    const size_t wanted = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                                            files.size() / kFilesPerThread + 1});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < wanted; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the work is the same
        }
    }
    // The calling thread takes its share too, so the list gets done even without helpers. They
    // must be joined before return, as they use `next` and `files` by reference.
    work();
    for (auto& h : helpers) h.join();
}

// The walk of the bundle folder, every file hashed.
void walk(const fs::path& root, Tree& out, std::vector<std::string>& unreadable) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unreadable.push_back(".");
        return;
    }
    // walkFolder closes the descriptor it is given, so hashing needs a duplicate. Both refer to
    // the folder opened above, even if its path is renamed in between.
    const int rootFd = ::dup(fd);
    std::vector<ToHash> files;
    walkFolder(fd, root.native().size(), "", out, files, unreadable);
    if (rootFd < 0) {
        // Without the duplicate no file can be hashed, so all of them are reported as unreadable.
        for (const ToHash& f : files) unreadable.push_back(*f.rel);
        return;
    }
    hashAll(rootFd, files);
    ::close(rootFd);
}

// Upper-case digits are refused because hashes are compared as plain text with the lower-case
// output of sha256Of.
bool isSha256Hex(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// lstat keeps a link from passing for the folder or the file. Callers ask this first, to tell an
// unsigned bundle from one whose seal is damaged.
bool hasSeal(const fs::path& bundle) {
    struct stat st {};
    return ::lstat((bundle / sealFolder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::lstat((bundle / sealPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// All or nothing: one malformed entry makes the whole seal unreadable, so no comparison runs
// against part of a list.
std::optional<Seal> readSeal(const fs::path& bundle) {
    auto plist = Plist::read(bundle / sealPath);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    Seal seal;
    auto id = Plist::string(plist->node(), "identifier");
    if (!id) return std::nullopt;
    seal.identifier = *id;
    // A seal may lack a team, but one of the wrong type is refused rather than taken for none.
    if (Plist::item(plist->node(), "teamIdentifier")) {
        auto team = Plist::string(plist->node(), "teamIdentifier");
        if (!team) return std::nullopt;
        seal.team = *team;
    }
    plist_t files = Plist::item(plist->node(), "files");
    if (!files || plist_get_node_type(files) != PLIST_DICT) return std::nullopt;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(files, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // libplist hands out a copy of the key, to be freed here, while the value still belongs to
        // the dictionary. A null key marks the end. The iterator is ours as well, hence the free
        // on each way out.
        plist_dict_next_item(files, iter, &key, &value);
        if (!key) break;
        std::string path = key;
        free(key);
        if (!value || plist_get_node_type(value) != PLIST_DICT) {
            free(iter);
            return std::nullopt;
        }
        Sealed s;
        // An entry with a "symlink" string counts as a link, and any hash or mode beside it is
        // ignored.
        if (auto target = Plist::string(value, "symlink")) {
            s.link = true;
            s.target = *target;
        } else {
            auto sha = Plist::string(value, "sha256");
            auto mode = Plist::integer(value, "mode");
            if (!sha || !isSha256Hex(*sha) || !mode) {
                free(iter);
                return std::nullopt;
            }
            s.sha256 = *sha;
            s.mode = *mode;
        }
        seal.files.emplace(std::move(path), std::move(s));
    }
    free(iter);
    return seal;
}

// Faults of the bundle's contents that no seal can make good.
void contentFaults(const fs::path& bundle, const std::string& shown, const std::map<std::string, Found>& found,
                   std::vector<std::string>& faults) {
    for (const auto& [rel, f] : found) {
        if (f.kind == Kind::other) faults.push_back(shown + ": a device, fifo or socket is not allowed: " + rel);
        if ((f.kind == Kind::file || f.kind == Kind::folder) && (f.mode & (S_ISUID | S_ISGID)))
            faults.push_back(shown + ": a set-user-ID or set-group-ID bit is not allowed: " + rel);
        if (f.kind == Kind::link && !LinkGuard::staysInside(bundle, rel, f.target))
            faults.push_back(shown + ": a symbolic link points outside the bundle: " + rel + " -> " + f.target);
    }
}

// Without `walked` it walks the bundle itself and hands the tree out through `walkedOut`; with it,
// the hashes already in that tree are used. The early returns leave `walkedOut` untouched, but
// they come with a fault line.
std::vector<std::string> verifyOne(const fs::path& bundle, const std::string& shown, const Tree* walked,
                                   Tree* walkedOut) {
    std::vector<std::string> faults;
    struct stat st {};
    if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {shown + ": bundle format unrecognized, invalid, or unsuitable"};
    if (!hasSeal(bundle)) return {shown + ": code object is not signed at all"};
    // A big seal takes as long to read as the bundle takes to walk: the two
    // run side by side.
    std::future<std::optional<Seal>> sealRead;
    if (!walked) {
        try {
            // The task holds `bundle` by reference. That works because a future from std::async
            // waits for its task when destroyed, even if the walk throws.
            sealRead = std::async(std::launch::async, [&bundle] { return readSeal(bundle); });
        } catch (const std::system_error&) {
            // No thread to spare: read it here.
        }
    }
    Tree own;
    std::vector<std::string> unreadable;
    if (!walked) walk(bundle, own, unreadable);
    const Tree& found = walked ? *walked : own;
    // No valid future means that no thread could be started or that a tree was passed in; the seal
    // is then read on this thread.
    auto seal = sealRead.valid() ? sealRead.get() : readSeal(bundle);
    if (!seal) return {shown + ": invalid signature (the seal cannot be read)"};
    // From here on faults are gathered instead of returned, so one check reports all it finds.
    auto info = BundleInfo::read(bundle);
    if (!info)
        faults.push_back(shown + ": bundle format unrecognized, invalid, or unsuitable (no identifier in Info.plist)");
    else if (info->identifier != seal->identifier)
        faults.push_back(shown + ": the seal was made for " + seal->identifier + ", not " + info->identifier);

    for (const auto& rel : unreadable) faults.push_back(shown + ": a part of the bundle cannot be read: " + rel);
    contentFaults(bundle, shown, found, faults);

    std::vector<std::string> resources;
    for (const auto& [rel, f] : found) {
        // Seals don't list folders, and contentFaults has already reported the other kinds.
        if (f.kind == Kind::folder || f.kind == Kind::other) continue;
        auto s = seal->files.find(rel);
        if (s == seal->files.end()) {
            resources.push_back("file added: " + rel);
            continue;
        }
        if (s->second.link) {
            if (f.kind != Kind::link || f.target != s->second.target) resources.push_back("file modified: " + rel);
            continue;
        }
        if (f.kind != Kind::file) {
            resources.push_back("file modified: " + rel);
            continue;
        }
        // An empty hash means the file could not be read, which counts as modified. The mode is
        // looked at only when the hash agrees: a file sealed as 0644 and now 0755 gives "(mode
        // 755, sealed 644)".
        if (f.sha256.empty() || f.sha256 != s->second.sha256)
            resources.push_back("file modified: " + rel);
        else if ((f.mode & 0777) != (s->second.mode & 0777))
            resources.push_back(fmt::format("file modified: {} (mode {:o}, sealed {:o})", rel, f.mode & 0777,
                                            s->second.mode & 0777));
    }
    // The other direction finds what only the seal lists. A folder in a sealed file's place counts
    // as missing here, since the loop above skips folders.
    for (const auto& [rel, s] : seal->files) {
        auto f = found.find(rel);
        if (f == found.end() || f->second.kind == Kind::folder) resources.push_back("file missing: " + rel);
    }
    if (!resources.empty()) {
        faults.push_back(shown + ": a sealed resource is missing or invalid");
        faults.insert(faults.end(), resources.begin(), resources.end());
    }
    // `found` may refer to `own`, so the move has to come after the last use of it.
    if (walkedOut && !walked) *walkedOut = std::move(own);
    return faults;
}

// Nested bundles: real folders below Contents with a seal of their own, found
// in the outer bundle's walk.
std::vector<std::string> nestedBundles(const Tree& found) {
    // The walk covers all depths, so a nested bundle inside another one is listed as well, and
    // verify needs no recursion.
    std::vector<std::string> nested;
    for (const auto& [rel, f] : found) {
        if (f.kind != Kind::folder || rel.rfind("Contents/", 0) != 0) continue;
        // Applies the rule of hasSeal to the tree instead of the disk.
        auto folder = found.find(rel + "/" + sealFolder);
        auto seal = found.find(rel + "/" + sealPath);
        if (folder != found.end() && folder->second.kind == Kind::folder && seal != found.end() &&
            seal->second.kind == Kind::file)
            nested.push_back(rel);
    }
    return nested;
}

// The part of a walk below `rel`, named from there, as a walk of that
// bundle would list it: without its own seal folder.
Tree below(const Tree& found, const std::string& rel) {
    Tree out;
    const std::string prefix = rel + "/";
    const std::string ownSeal = sealFolder;
    // Keys sharing a prefix lie next to each other in a sorted map, so the scan can stop at the
    // first that differs. The slash in the prefix keeps "Contents/A.bundle2" out of
    // "Contents/A.bundle"; "Contents/A.bundle/Contents/Info.plist" becomes "Contents/Info.plist".
    for (auto it = found.lower_bound(prefix); it != found.end() && it->first.starts_with(prefix); ++it) {
        std::string name = it->first.substr(prefix.size());
        // If the nested seal's own files stayed in, verifyOne would report them as added.
        if (name == ownSeal || name.starts_with(ownSeal + "/")) continue;
        out.emplace(std::move(name), it->second);
    }
    return out;
}

// The temporary file lies beside the target, so the rename stays within one file system and
// replaces the old seal in one step; a reader finds either the old text or the new.
bool writeFileAtomically(const fs::path& file, const std::string& text) {
    fs::path tmp = file;
    tmp += ".tmp-XXXXXX";
    std::string name = tmp.string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what is done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file 0600, while other users must be able to read the seal. The call
    // stands before `&& ok` here and in the next line so that it runs even after a failure.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(name.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(name.c_str());
    return ok;
}

}  // namespace

// The checks come before the first change on disk, so a refused bundle keeps the seal it had.
// Nested bundles have to be signed first: their seal files are hashed into the outer seal, and
// signing one later would show up as a modified file.
void sign(const fs::path& bundle, const std::optional<std::string>& team) {
    const std::string shown = bundle.string();
    struct stat st {};
    if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CenterError(shown + ": bundle format unrecognized, invalid, or unsuitable");
    auto info = BundleInfo::read(bundle);
    if (!info) throw CenterError(shown + ": bundle format unrecognized, invalid, or unsuitable (no identifier in Info.plist)");

    Tree found;
    std::vector<std::string> unreadable;
    walk(bundle, found, unreadable);
    if (!unreadable.empty()) throw CenterError(shown + ": a part of the bundle cannot be read: " + unreadable.front());
    std::vector<std::string> faults;
    contentFaults(bundle, shown, found, faults);
    if (!faults.empty()) throw CenterError(faults.front());

    Plist seal = Plist::dictionary();
    plist_t files = plist_new_dict();
    for (const auto& [rel, f] : found) {
        if (f.kind == Kind::folder) continue;
        // Plist XML is Unicode text, so a name in other bytes could not come back as the same key.
        if (!isStrictUtf8(rel)) throw CenterError(shown + ": a file name is not UTF-8 text");
        plist_t entry = plist_new_dict();
        if (f.kind == Kind::link) {
            plist_dict_set_item(entry, "symlink", plist_new_string(f.target.c_str()));
        } else {
            if (f.sha256.empty()) {
                plist_free(entry);
                plist_free(files);
                throw CenterError(shown + ": " + rel + " cannot be read");
            }
            // Stored as a plain number: 0755 appears as 493 in the XML.
            plist_dict_set_item(entry, "mode", plist_new_uint(f.mode & 0777));
            plist_dict_set_item(entry, "sha256", plist_new_string(f.sha256.c_str()));
        }
        plist_dict_set_item(files, rel.c_str(), entry);
    }
    // The seal's dictionary owns `files` from here on and frees it with itself.
    plist_dict_set_item(seal.node(), "files", files);
    plist_dict_set_item(seal.node(), "identifier", plist_new_string(info->identifier.c_str()));
    if (team) plist_dict_set_item(seal.node(), "teamIdentifier", plist_new_string(team->c_str()));

    fs::path folder = bundle / sealFolder;
    // An existing folder is normal when signing again. mkdir also reports EEXIST for a link or a
    // file of that name, so lstat looks next; a link would lead the seal elsewhere.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw CenterError(shown + ": the seal folder cannot be made: " + std::strerror(errno));
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CenterError(shown + ": the seal folder is not a folder");
    if (!writeFileAtomically(bundle / sealPath, seal.xml()))
        throw CenterError(shown + ": the seal cannot be written: " + std::strerror(errno));
}

std::vector<std::string> verify(const fs::path& bundle, bool deep, const std::string& shownIn) {
    const std::string shown = shownIn.empty() ? bundle.string() : shownIn;
    Tree found;
    std::vector<std::string> faults = verifyOne(bundle, shown, nullptr, &found);
    // Nested bundles are checked only when the outer one passes, as `found` may be empty after a
    // fault.
    if (!deep || !faults.empty()) return faults;
    for (const auto& rel : nestedBundles(found)) {
        // The outer walk has hashed these files already, so only the nested seal and Info.plist
        // are read anew.
        const Tree inside = below(found, rel);
        auto inner = verifyOne(bundle / rel, shown + "/" + rel, &inside, nullptr);
        if (inner.empty()) continue;
        faults.push_back(shown + ": nested code is modified or invalid: " + rel);
        faults.insert(faults.end(), inner.begin(), inner.end());
    }
    return faults;
}

// Reports what the seal claims without hashing or comparing anything; whether the bundle still
// matches is for verify to say.
Details describe(const fs::path& bundle, const std::string& shownIn) {
    const std::string shown = shownIn.empty() ? bundle.string() : shownIn;
    struct stat st {};
    if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CenterError(shown + ": bundle format unrecognized, invalid, or unsuitable");
    if (!hasSeal(bundle)) throw CenterError(shown + ": code object is not signed at all");
    auto seal = readSeal(bundle);
    if (!seal) throw CenterError(shown + ": invalid signature (the seal cannot be read)");
    Details d;
    d.identifier = seal->identifier;
    d.team = seal->team;
    d.files = seal->files.size();
    auto plist = Plist::read(bundle / "Contents" / "Info.plist");
    // The executable is optional: without a readable plist or that key the path stays empty and
    // nothing is thrown.
    if (plist)
        if (auto exe = Plist::string(plist->node(), "CFBundleExecutable"))
            d.executable = fs::absolute(bundle) / "Contents" / "MacOS" / *exe;
    return d;
}

}  // namespace ql::CodeSeal
