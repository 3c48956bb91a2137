// OpenSSL's libcrypto, loaded the first time the Center hashes or signs
// something: a start that only shows the window needs none of it, and
// loading it cost every start milliseconds and megabytes. These are the
// calls the Center makes, each passed on to the library loaded at its first
// use; they are not exported, so libcrypto's own callers (libssl, libcurl)
// keep calling the library itself.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "core/LazyLibrary.h"

namespace {

void* library() {
    static void* const handle = ql::LazyLibrary::open("libcrypto.so.3");
    return handle;
}

}  // namespace

extern "C" {

QL_HIDDEN const EVP_MD* EVP_sha256() {
    QL_REAL(EVP_sha256);
    return f ? f() : nullptr;
}

QL_HIDDEN EVP_MD* EVP_MD_fetch(OSSL_LIB_CTX* context, const char* algorithm, const char* properties) {
    QL_REAL(EVP_MD_fetch);
    return f ? f(context, algorithm, properties) : nullptr;
}

QL_HIDDEN void EVP_MD_free(EVP_MD* md) {
    QL_REAL(EVP_MD_free);
    if (f) f(md);
}

QL_HIDDEN EVP_MD_CTX* EVP_MD_CTX_new() {
    QL_REAL(EVP_MD_CTX_new);
    return f ? f() : nullptr;
}

QL_HIDDEN void EVP_MD_CTX_free(EVP_MD_CTX* context) {
    QL_REAL(EVP_MD_CTX_free);
    if (f) f(context);
}

QL_HIDDEN int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
    QL_REAL(EVP_DigestInit_ex);
    return f ? f(context, type, engine) : 0;
}

QL_HIDDEN int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
    QL_REAL(EVP_DigestUpdate);
    return f ? f(context, data, count) : 0;
}

QL_HIDDEN int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* md, unsigned int* size) {
    QL_REAL(EVP_DigestFinal_ex);
    return f ? f(context, md, size) : 0;
}

QL_HIDDEN unsigned char* HMAC(const EVP_MD* md, const void* key, int keyLength, const unsigned char* data,
                              size_t dataLength, unsigned char* out, unsigned int* outLength) {
    QL_REAL(HMAC);
    return f ? f(md, key, keyLength, data, dataLength, out, outLength) : nullptr;
}

QL_HIDDEN int RAND_bytes(unsigned char* buffer, int count) {
    QL_REAL(RAND_bytes);
    return f ? f(buffer, count) : 0;
}

}  // extern "C"
