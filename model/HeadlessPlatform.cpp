/*
 * Stands in for a desktop when there is no user to ask: questions get a refusal, while the login
 * item and host queries go straight to the system-wide helpers. Answers are posted through
 * `queue_`, not given in place, which keeps the interface's promise that `done` runs on the main
 * queue.
 */
#include "model/HeadlessPlatform.h"

#include "engine/DAW.h"
#include "platform/LoginItem.h"

namespace ql {

void HeadlessPlatform::chooseSaveLocation(const std::string&,
                                          std::function<void(std::optional<std::filesystem::path>)> done) {
    // Nobody to ask: the same as cancelling.
    queue_.post([done = std::move(done)] { done(std::nullopt); });
}

// The refusal agrees with canNotify(), and the caller still gets an answer instead of waiting for
// one.
void HeadlessPlatform::requestNotificationPermission(std::function<void(bool)> done) {
    queue_.post([done = std::move(done)] { done(false); });
}

bool HeadlessPlatform::loginItemEnabled() const { return LoginItem::center().enabled(); }

void HeadlessPlatform::setLoginItemEnabled(bool enabled) { LoginItem::center().setEnabled(enabled); }

std::vector<std::string> HeadlessPlatform::runningHosts() const { return DAW::running(); }

void HeadlessPlatform::refreshAudioUnits() { DAW::refreshAudioUnits(); }

}  // namespace ql
