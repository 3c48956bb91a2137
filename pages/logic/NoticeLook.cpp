/*
 * Maps a notice's tone to icon and colour tokens; the name overload reduces to the enum one.
 */
#include "pages/logic/NoticeLook.h"

namespace ql {

NoticeLook NoticeLook::forTone(Pill::Tone tone) {
    if (tone == Pill::Tone::bad) return {"exclamationmark.triangle", "bad", "badSoft"};
    return {"info.circle", "warn", "warnSoft"};
}

NoticeLook NoticeLook::forTone(const std::string& tone) {
    return forTone(tone == "bad" ? Pill::Tone::bad : Pill::Tone::warn);
}

}  // namespace ql
