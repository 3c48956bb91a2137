// libcurl, loaded the first time the Center speaks to the network. With
// what it pulls in (TLS, LDAP, Kerberos, SSH and more: some twenty
// libraries) it made every start slower and bigger, though a start that
// shows the window needs none of it. These are the libcurl calls the Center
// makes, each passed on to the library loaded at its first use; they are
// not exported, so the library's own calls stay its own.

#include <cstdarg>

#include <curl/curl.h>

#include "core/LazyLibrary.h"

namespace {

void* library() {
    static void* const handle = ql::LazyLibrary::open("libcurl.so.4");
    return handle;
}

}  // namespace

extern "C" {

QL_HIDDEN CURLcode curl_global_init(long flags) {
    QL_REAL(curl_global_init);
    return f ? f(flags) : CURLE_FAILED_INIT;
}

QL_HIDDEN CURL* curl_easy_init() {
    QL_REAL(curl_easy_init);
    return f ? f() : nullptr;
}

QL_HIDDEN void curl_easy_cleanup(CURL* curl) {
    QL_REAL(curl_easy_cleanup);
    if (f) f(curl);
}

// One value follows the option; its type is told by the option's range.
QL_HIDDEN CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    static auto* const f = ql::LazyLibrary::find<CURLcode(CURL*, CURLoption, ...)>(library(), "curl_easy_setopt");
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = f(curl, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = f(curl, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = f(curl, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = f(curl, option, va_arg(ap, curl_off_t));
    else
        result = f(curl, option, va_arg(ap, void*));
    va_end(ap);
    return result;
}

// Every piece of information is written through one pointer.
QL_HIDDEN CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    static auto* const f = ql::LazyLibrary::find<CURLcode(CURL*, CURLINFO, ...)>(library(), "curl_easy_getinfo");
    if (!f) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    const CURLcode result = f(curl, info, va_arg(ap, void*));
    va_end(ap);
    return result;
}

QL_HIDDEN CURLcode curl_easy_perform(CURL* curl) {
    QL_REAL(curl_easy_perform);
    return f ? f(curl) : CURLE_FAILED_INIT;
}

QL_HIDDEN const char* curl_easy_strerror(CURLcode code) {
    QL_REAL(curl_easy_strerror);
    return f ? f(code) : "The network library (libcurl) could not be loaded.";
}

QL_HIDDEN char* curl_easy_escape(CURL* curl, const char* text, int length) {
    QL_REAL(curl_easy_escape);
    return f ? f(curl, text, length) : nullptr;
}

QL_HIDDEN void curl_free(void* p) {
    QL_REAL(curl_free);
    if (f) f(p);
}

QL_HIDDEN curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    QL_REAL(curl_slist_append);
    return f ? f(list, text) : nullptr;
}

QL_HIDDEN void curl_slist_free_all(curl_slist* list) {
    QL_REAL(curl_slist_free_all);
    if (f) f(list);
}

QL_HIDDEN CURLM* curl_multi_init() {
    QL_REAL(curl_multi_init);
    return f ? f() : nullptr;
}

QL_HIDDEN CURLMcode curl_multi_cleanup(CURLM* multi) {
    QL_REAL(curl_multi_cleanup);
    return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    QL_REAL(curl_multi_add_handle);
    return f ? f(multi, curl) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    QL_REAL(curl_multi_remove_handle);
    return f ? f(multi, curl) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    QL_REAL(curl_multi_perform);
    return f ? f(multi, running) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
    QL_REAL(curl_multi_poll);
    return f ? f(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    QL_REAL(curl_multi_info_read);
    return f ? f(multi, left) : nullptr;
}

QL_HIDDEN CURLMcode curl_multi_wakeup(CURLM* multi) {
    QL_REAL(curl_multi_wakeup);
    return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

QL_HIDDEN CURLU* curl_url() {
    QL_REAL(curl_url);
    return f ? f() : nullptr;
}

QL_HIDDEN void curl_url_cleanup(CURLU* url) {
    QL_REAL(curl_url_cleanup);
    if (f) f(url);
}

QL_HIDDEN CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
    QL_REAL(curl_url_get);
    return f ? f(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

QL_HIDDEN CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
    QL_REAL(curl_url_set);
    return f ? f(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
