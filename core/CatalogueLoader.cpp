/*
 * Finds a catalogue to show and explains in a note when it is not the live one. load() asks the
 * service, sending the saved copy's tag so that an unchanged catalogue can be answered with a bare
 * 304. An accepted 200 goes through keep() into the cache folder, where saved() and savedTag()
 * find it on the next load. Outcomes that yield no live catalogue end in fallBack() with a
 * sentence describing the problem.
 */
#include "core/CatalogueLoader.h"

#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/ApiError.h"
#include "core/AtomicFile.h"
#include "core/BundledCatalogueSource.h"
#include "core/OwnFile.h"
#include "core/UserFolders.h"
#include "core/Utf8.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

constexpr const char* kMissing = "The catalogue is missing from the app. Reinstall the Quellon Center.";

std::string readProblem(long status) {
    return "The online catalogue could not be read (" + std::to_string(status) + ").";
}

// The saved copy and its tag are the Center's own files: nothing larger than
// the service may send, and never through a link planted in their place.
std::optional<std::string> readWhole(const fs::path& path) {
    // The same limit that load() sets for the reply, so a body accepted from the service is not
    // too large to read back.
    OwnFile::Contents file = OwnFile::read(path, ApiClient::kRawLimit, /*privateFile=*/true);
    if (!file.ok()) return std::nullopt;
    return std::move(file.bytes);
}

// An entity tag goes back out as a header value: it must be UTF-8 text
// without control characters, which could add header fields of their own.
bool isUsableTag(const std::string& tag) {
    if (tag.empty() || !isStrictUtf8(tag)) return false;
    for (char ch : tag) {
        // Where char is signed, the bytes of a letter such as é would be negative and look like
        // control characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The platform's abbreviated date and short time in the user's locale.
std::string formatDate(CatalogueLoader::Date date) {
    // ICU's UDate counts milliseconds since the epoch, hence the unit.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    // When ICU cannot supply a format, the label shows plain seconds since the epoch.
    if (!format) return std::to_string(ms / 1000);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// The empty catalogue of last resort also carries the bundled origin, so it gets the built-in
// label too.
std::string CatalogueLoader::Origin::label() const {
    switch (kind) {
        case Kind::live:
            return "Live from Quellon";
        case Kind::saved:
            return "Saved copy from " + formatDate(date);
        case Kind::bundled:
            break;
    }
    return "Built-in list";
}

// With no api, load() goes straight to the saved or bundled catalogue and adds no note of its own.
CatalogueLoader::CatalogueLoader() : CatalogueLoader(nullptr) {}

CatalogueLoader::CatalogueLoader(std::shared_ptr<ApiClient> api, fs::path cacheFolder,
                                 std::shared_ptr<const CatalogueSource> bundled)
    : api(std::move(api)),
      cacheFolder(std::move(cacheFolder)),
      bundled(bundled ? std::move(bundled) : std::make_shared<BundledCatalogueSource>()) {}

fs::path CatalogueLoader::defaultCacheFolder() {
    if (const char* dir = UserFolders::nonEmptyEnv("QL_CENTER_CACHE")) return dir;
    return UserFolders::home() / "Library/Caches/com.quellon.center";
}

// A copy that no longer decodes counts as no copy, so load() then sends no tag and asks for the
// full catalogue.
std::optional<std::pair<Catalogue, CatalogueLoader::Date>> CatalogueLoader::saved() const {
    const auto body = readWhole(savedURL());
    if (!body) return std::nullopt;
    std::optional<Catalogue> catalogue;
    try {
        catalogue = Catalogue::decode(*body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Date date = std::chrono::system_clock::now();
    struct stat st {};
    // The modification time is when the service last sent or confirmed this copy, since load()
    // renews it on a 304. If stat fails, the current time stands in.
    if (::stat(savedURL().c_str(), &st) == 0)
        date = Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return std::pair(std::move(*catalogue), date);
}

// The tag is checked again on reading, as the file may have changed since keep() wrote it.
std::optional<std::string> CatalogueLoader::savedTag() const {
    auto tag = readWhole(etagURL());
    if (!tag || !isUsableTag(*tag)) return std::nullopt;
    return tag;
}

// The body first and the tag only after it, so that a tag never stands
// beside a body it did not come with.
void CatalogueLoader::keep(const std::string& body, const std::optional<std::string>& tag) const {
    std::error_code ec;
    fs::create_directories(cacheFolder, ec);
    try {
        AtomicFile::write(savedURL(), body);
    } catch (const std::exception&) {
        return;  // the old copy and its tag stay together
    }
    if (tag && isUsableTag(*tag)) {
        try {
            AtomicFile::write(etagURL(), *tag);
            return;
        } catch (const std::exception&) {
        }
    }
    // Reached when the reply had no usable tag or writing it failed. The old tag belongs to the
    // previous body; left here, it could bring a 304 that confirms the wrong content.
    fs::remove(etagURL(), ec);
}

// The problem is passed on beside a saved or bundled catalogue, but if the bundled one fails too,
// kMissing replaces it.
CatalogueLoader::Result CatalogueLoader::fallBack(std::optional<std::string> problem) const {
    if (auto s = saved()) return {std::move(s->first), Origin::saved(s->second), std::move(problem)};
    try {
        return {bundled->load(), Origin::bundled(), std::move(problem)};
    } catch (const std::exception&) {
        return {Catalogue::empty(), Origin::bundled(), std::string(kMissing)};
    }
}

CatalogueLoader::Result CatalogueLoader::load(std::stop_token stop) const {
    if (!api) return fallBack(std::nullopt);

    HttpHeaders headers;
    // A 304 carries no body, so the tag is sent only when there is a decodable copy to show for
    // it.
    if (saved()) {
        if (auto tag = savedTag()) headers.set("If-None-Match", *tag);
    }

    std::string problem;
    try {
        const ApiClient::RawReply reply = api->raw("/api/catalogue", headers, ApiClient::kRawLimit, stop);
        if (reply.status == 200) {
            std::optional<Catalogue> live;
            try {
                live = Catalogue::decode(reply.body);
            } catch (const std::exception&) {
            }
            // A reply that decodes but has another schema or no products is refused before keep(),
            // so it cannot overwrite a good saved copy.
            if (live && live->schema == 1 && !live->products.empty()) {
                keep(reply.body, reply.headers.get("ETag"));
                return {std::move(*live), Origin::live(std::chrono::system_clock::now()), std::nullopt};
            }
            problem = readProblem(200);
        } else if (reply.status == 304) {
            // Read afresh, because the file may have vanished since the request was made. The
            // origin is live, as the service has just confirmed the content.
            if (auto s = saved()) {
                ::utimensat(AT_FDCWD, savedURL().c_str(), nullptr, 0);  // now; a failure is of no matter
                return {std::move(s->first), Origin::live(std::chrono::system_clock::now()), std::nullopt};
            }
            problem = readProblem(304);
        } else if (reply.status == 404) {
            problem = "The online catalogue is not available yet.";
        } else {
            problem = readProblem(reply.status);
        }
    } catch (const ApiError& e) {
        problem = e.code == "offline" ? "Quellon can't be reached right now." : e.message;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // The paths that get here have all set a problem, so the note is filled.
    return fallBack(problem);
}

}  // namespace ql
