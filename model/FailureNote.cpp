/*
 * Turns a caught exception into a sentence for the person and a detail for the log.
 * FailureNote::of tries the known types in turn; file-system and system errors go on to ofSystem,
 * which picks the sentence by error number and names the folder through folderSentence. What
 * matches nothing gets the general note from unknown.
 */
#include "model/FailureNote.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/ApiError.h"
#include "core/CenterError.h"
#include "core/TransportError.h"

namespace ql {

namespace {

// The Center's hidden work folders (".locks", ".staging") mean nothing to the
// person: name the folder they live in.
std::string folderSentence(std::filesystem::path path) {
    while (path.has_parent_path() && path.filename().string().starts_with('.')) path = path.parent_path();
    // Only hidden names at the end have been dropped: "/data/.staging/.locks" gives "/data", while
    // "/data/.staging/x" stays whole because "x" is visible. An empty path, as from an error that
    // carries none, gets the general words.
    return path.empty() ? std::string("a folder it needs") : path.string();
}

FailureNote ofSystem(const std::error_code& code, const std::filesystem::path& path, const std::string& detail) {
    const std::string where = folderSentence(path);
    // The numbers below are errno values, which only these two categories use on a POSIX system.
    // In another category the same number could mean something else, so it gets the general
    // sentence.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
        case EACCES:
        case EPERM:
            return {"The Center is not allowed to write to " + where +
                        ". Check that your account may change it, then try again.",
                    detail};
        case EROFS:
            return {where + " is on a disk that cannot be written to, so nothing was changed.", detail};
        case ENOSPC:
        case EDQUOT:
            return {"The disk is full. Make some room, then try again.", detail};
        case ENOENT:
            return {where + " is not there any more. Rescan, then try again.", detail};
        case ENOTDIR:
        case EEXIST:
            return {where + " cannot be used: a file stands where a folder should be. Move the file or choose "
                            "another folder, then try again.",
                    detail};
        case EBUSY:
        case ETXTBSY:
            return {where + " is in use. Quit the music apps that use it, then try again.", detail};
        default:
            break;
        }
    }
    return {"The Center could not change the files on this Mac. Try again; if it keeps failing, save a diagnostics "
            "report in Support.",
            detail};
}

}  // namespace

FailureNote FailureNote::of(const std::exception& e) {
    if (const auto* center = dynamic_cast<const CenterError*>(&e)) return {center->message, center->message};
    if (const auto* api = dynamic_cast<const ApiError*>(&e)) return {api->message, api->code + ": " + api->message};
    // The person gets the same sentence as for being offline; the transport's own description goes
    // only into the detail.
    if (const auto* transport = dynamic_cast<const TransportError*>(&e))
        return {ApiError::offline().message, transport->description};
    // filesystem_error derives from system_error, so it has to be tested first, or its path would
    // be lost. Only the first path is named in the note; the detail keeps the library's full text.
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return ofSystem(files->code(), files->path1(), files->what());
    if (const auto* system = dynamic_cast<const std::system_error*>(&e)) return ofSystem(system->code(), {}, system->what());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return {"This Mac ran out of memory. Quit some apps, then try again.", e.what()};
    // The general sentence stays, but its placeholder detail gives way to the exception's own
    // text, so the log can still tell such failures apart.
    FailureNote note = unknown();
    note.detail = e.what();
    return note;
}

FailureNote FailureNote::unknown() {
    return {"Something went wrong. Try again; if it keeps failing, save a diagnostics report in Support.",
            "unknown failure"};
}

}  // namespace ql
