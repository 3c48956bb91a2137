#pragma once

#include "core/SecretFile.h"
#include "core/Session.h"

namespace ql {

// The session in its private file, session.json.
class SessionStore {
public:
    SecretFile file;

    SessionStore() = default;
    explicit SessionStore(SecretFile file) : file(std::move(file)) {}

    // A missing or damaged file gives the signed-out session; never fails.
    Session load() const;
    // Throws what SecretFile::write throws.
    void save(const Session& session) const;
    // Deletes the file; never fails.
    void clear() const;
};

}  // namespace ql
