/*
 * Prepares text for desktop notifications, in two stages: title() cleans the bytes, and body()
 * escapes the cleaned result.
 */
#include "model/NotificationText.h"

#include "core/Utf8.h"

namespace ql::NotificationText {

std::string title(std::string_view text) {
    std::string out;
    for (char c : toValidUtf8(text))
        if (c != '\0') out += c;
    return out;
}

std::string body(std::string_view text) {
    std::string out;
    // Each character is escaped once in a single pass, so "&" needs no special order: "<b>" gives
    // "&lt;b&gt;", and "&lt;" gives "&amp;lt;".
    for (char c : title(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace ql::NotificationText
