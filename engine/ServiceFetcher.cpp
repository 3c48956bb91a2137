/*
 * Delivers one artifact as a file in the cache, from the cache itself when it is already there.
 * Otherwise fetch asks the service for a link at linkPath, lets linkOf pick and check the entry
 * for the format, compares the reply's hash with the catalogue's, runs a RangeFetch into the part
 * file and has the cache seal the result. An expired link is the one failure that starts this
 * round again, and only once.
 */
#include "engine/ServiceFetcher.h"

#include <optional>

#include <curl/curl.h>

#include "core/ApiError.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "core/Url.h"
#include "engine/RangeFetch.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql {

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One path segment: everything but letters, digits and "-._~" is escaped,
// and a segment of only dots is escaped too, so that it never climbs a level.
std::string segment(std::string_view text) {
    if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (!escaped) throw std::bad_alloc();
    // curl allocated the escaped text, so it is copied and then released with curl_free.
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

ApiError notAvailable(const Product& product) {
    return ApiError("no_version", product.bundleName + " is not available for download right now.", 0);
}

// The link for the format, or none when the reply names none the Center may use.
std::optional<std::string> linkOf(const json& reply, Format format, const json*& entryOut) {
    if (!reply.is_object()) return std::nullopt;
    const auto files = reply.find("files");
    if (files == reply.end() || !files->is_object()) return std::nullopt;
    const auto entry = files->find(std::string(format.rawValue()));
    if (entry == files->end() || !entry->is_object()) return std::nullopt;
    const auto url = entry->find("url");
    if (url == entry->end() || !url->is_string()) return std::nullopt;
    const std::string text = url->get<std::string>();
    const auto parsed = Url::parse(text);
    if (!parsed) return std::nullopt;
    if (!parsed->isAllowedForTransport() || parsed->hasUserInfo) {
        Log::write("download link refused: only https is used");
        return std::nullopt;
    }
    // Points into reply, so the caller must keep the reply alive while it uses the entry. It is
    // set only when a link is returned.
    entryOut = &*entry;
    return text;
}

}  // namespace

std::string ServiceFetcher::linkPath(const Product& product, Format format) {
    return "/api/download/" + segment(product.id) + "/" + segment(product.latest) +
           "?os=mac&format=" + std::string(format.rawValue());
}

fs::path ServiceFetcher::fetch(const Product& product, const Artifact& artifact, Format format,
                               const DownloadCache& cache, const Progress& progress, std::stop_token stop) const {
    if (auto hit = cache.cached(artifact)) {
        if (progress) progress(1.0);
        return *hit;
    }
    // Chosen once, outside the loop, so a second attempt with a fresh link works on the same part
    // file.
    const fs::path part = cache.part(artifact);
    if (!api) throw ApiError::offline();

    const auto auth = product.isPaid() ? ApiClient::Auth::optional : ApiClient::Auth::none;
    for (int attempt = 1;; ++attempt) {
        // Outside the try block: an error from this call, or a reply without a usable link, goes
        // straight to the caller without another round.
        const json reply = api->call("GET", linkPath(product, format), std::nullopt, auth, ApiClient::kCallLimit, stop);
        const json* entry = nullptr;
        const auto url = linkOf(reply, format, entry);
        if (!url) throw notAvailable(product);
        // This comparison runs before the transfer, so a mismatch leaves the part file untouched.
        // Hex digits may differ in case, hence lowerAscii on both sides.
        if (const auto sha = entry->find("sha256"); sha != entry->end() && sha->is_string()) {
            if (lowerAscii(sha->get<std::string>()) != lowerAscii(artifact.sha256))
                throw CenterError("The download service and the catalogue disagree about " + artifact.file +
                                  ", so nothing was downloaded. Check for updates, then try again.");
        }
        try {
            // The catalogue knows the file's size: a body that goes on past it is
            // not the file, however long it would go on.
            RangeFetch transfer(
                part,
                [&progress](int64_t have, int64_t total) {
                    // A total below 1 gives 0.0 instead of a division by zero; 50 of 200 bytes
                    // gives 0.25.
                    if (progress) progress(total < 1 ? 0.0 : static_cast<double>(have) / static_cast<double>(total));
                },
                artifact.bytes > 0 ? artifact.bytes : -1);
            try {
                transfer.run(*url, stop);
            } catch (const RangeFetch::TooLarge&) {
                throw CenterError("The download of " + artifact.file +
                                  " was damaged on the way (it was larger than the catalogue says), so nothing was "
                                  "installed. Try again; it starts over.");
            }
            return cache.seal(artifact);
        } catch (const ApiError& e) {
            // With attempt at 1 the loop asks for a new link; at 2 the same error is thrown on, so
            // a service that keeps handing out expired links cannot hold the caller here.
            if (e.code != "link_expired" || attempt > 1) throw;
            Log::write("download link expired, asking for a new one");
        }
    }
}

}  // namespace ql
