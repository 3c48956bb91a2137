#include "engine/Hashing.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace ql::Hashing {

namespace {

constexpr size_t kBlock = 1'048'576;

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

[[noreturn]] void fail(const char* what, const std::filesystem::path& file, int err) {
    throw std::filesystem::filesystem_error(what, file, std::error_code(err, std::generic_category()));
}

// Fetched once: an implicit fetch on every digest start costs a lookup each time.
const EVP_MD* sha256Md() {
    static const std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return md ? md.get() : EVP_sha256();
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

    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlock]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), kBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read the file", file, errno);
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n)) != 1)
            fail("cannot hash the file", file, EIO);
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) fail("cannot hash the file", file, EIO);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace ql::Hashing
