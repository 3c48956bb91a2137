/*
 * Computes a file's SHA-256 through OpenSSL's EVP interface. sha256() opens the file, starts the
 * digest and picks a loop: hashReadingAhead(), with a reader thread and a ring of slots, for
 * regular files from 8 MiB on, hashInline() for the rest. Both feed the same context in file
 * order, so the choice affects speed and not the result. Failures leave as filesystem_error with
 * an errno-style code, which lets callers tell a missing file from a failed read.
 */
#include "engine/Hashing.h"

#include <array>
#include <cerrno>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace ql::Hashing {

namespace {

constexpr size_t kBlock = 1'048'576;
// From this size on, one thread reads ahead while another hashes, so the
// copy out of the page cache costs no hashing time.
constexpr off_t kReadAhead = 8 << 20;
constexpr size_t kAheadBlock = 256 * 1024;  // still in the cache when hashed
// Four slots of 256 KiB hold at most 1 MiB read ahead, as much as one kBlock.
constexpr size_t kAheadBlocks = 4;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdDeleter {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

// The generic category makes the code comparable with std::errc, which DownloadCache::cached()
// relies on.
[[noreturn]] void fail(const char* what, const std::filesystem::path& file, int err) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(err, std::generic_category()));
}

// Fetched once: an implicit fetch on every digest start costs a lookup each time.
const EVP_MD* sha256Md() {
    static const std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    // Falls back to the built-in algorithm handle if the fetch gave null.
    return md ? md.get() : EVP_sha256();
}

// Repeats a read interrupted by a signal. It may return fewer bytes than asked for; only 0 means
// the end of the file.
ssize_t readBlock(int fd, unsigned char* into, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, into, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

void hashInline(int fd, EVP_MD_CTX* ctx, const std::filesystem::path& file) {
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlock]);
    for (;;) {
        const ssize_t n = readBlock(fd, buffer.get(), kBlock);
        if (n < 0) fail("cannot read the file", file, errno);
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx, buffer.get(), static_cast<size_t>(n)) != 1) fail("cannot hash the file", file, EIO);
    }
}

void hashReadingAhead(int fd, EVP_MD_CTX* ctx, const std::filesystem::path& file) {
    struct Slot {
        std::unique_ptr<unsigned char[]> data{new unsigned char[kAheadBlock]};
        ssize_t size = 0;
        int error = 0;
        // These hand the slot back and forth: the reader owns it after taking `empty`, the hasher
        // after taking `filled`. That ordering is why the plain fields need no lock.
        std::binary_semaphore filled{0}, empty{1};
    };
    // Declared before the thread, so that on any early exit the reader is joined before the slots
    // are destroyed.
    std::array<Slot, kAheadBlocks> slots;
    std::jthread reader([&] {
        for (size_t i = 0;; i = (i + 1) % kAheadBlocks) {
            Slot& slot = slots[i];
            slot.empty.acquire();
            slot.size = readBlock(fd, slot.data.get(), kAheadBlock);
            // errno belongs to the thread that made the call, so it has to be saved here for the
            // hasher.
            slot.error = slot.size < 0 ? errno : 0;
            slot.filled.release();
            // The slot with size 0 or below is already released and serves as the end mark.
            if (slot.size <= 0) return;
        }
    });
    bool hashed = true;
    int error = 0;
    for (size_t i = 0;; i = (i + 1) % kAheadBlocks) {
        Slot& slot = slots[i];
        slot.filled.acquire();
        if (slot.size <= 0) {
            error = slot.error;
            break;
        }
        // After a failure the reader is still let run to its end.
        if (hashed) hashed = EVP_DigestUpdate(ctx, slot.data.get(), static_cast<size_t>(slot.size)) == 1;
        // Needed even after a failed digest: without it the reader would wait for an empty slot
        // once the ring is full, and join() would hang.
        slot.empty.release();
    }
    reader.join();
    if (error != 0) fail("cannot read the file", file, error);
    if (!hashed) fail("cannot hash the file", file, EIO);
}

}  // namespace

std::string sha256(const std::filesystem::path& file) {
    Fd in;
    do {
        in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0) fail("cannot open the file", file, errno);
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256Md(), nullptr) != 1) fail("cannot start a digest", file, ENOMEM);

    struct stat st {};
    // The size only selects the loop. Both loops read until the end of the file, so one that grows
    // or shrinks meanwhile does not break them.
    if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kReadAhead)
        hashReadingAhead(in.fd, ctx.get(), file);
    else
        hashInline(in.fd, ctx.get(), file);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) fail("cannot hash the file", file, EIO);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3C becomes "3c".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace ql::Hashing
