/*
 * Keeps the built-in wording in one static object, made on the first call and shared by reference.
 */
#include "model/ConsentText.h"

namespace ql {

const ConsentText& ConsentText::bundled() {
    static const ConsentText text{
        "mkt-2026-10-29",
        "Yes, email me news, offers and free updates from Quellon. I can unsubscribe at any time with the link at "
        "the end of every email.",
        false};
    return text;
}

}  // namespace ql
