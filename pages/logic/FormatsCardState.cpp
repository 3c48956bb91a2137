/*
 * Describes the formats card of a product page and carries out its switches. The same rows serve
 * two modes, told apart by whether the model holds an installed product: before the first install
 * they mirror the caller's choice, afterwards the bundles on disk. Both functions ask the model
 * again on each call, so a switch acts on the present state and not on the one last drawn.
 */
#include "pages/logic/FormatsCardState.h"

#include "pages/logic/PageText.h"

namespace ql {

using Scope = InstalledBundle::Scope;

std::string FormatsCardState::replaceHome(std::string path, const std::string& home) {
    // Only a leading home folder reads "~": a path that holds the home path
    // further in (or a sibling such as /home/user2) is not inside the home.
    if (home.empty() || !path.starts_with(home)) return path;
    // The character after the home part must be a slash, so home has to come without a trailing
    // one. With home "/Users/ann", "/Users/ann/Library" becomes "~/Library" and "/Users/anna"
    // stays as it is.
    if (path.size() > home.size() && path[home.size()] != '/') return path;
    return "~" + path.substr(home.size());
}

FormatsCardState FormatsCardState::of(const AppModel& m, const Product& p, const ProductChoice& choice,
                                      const std::string& home) {
    using PageText::dot;
    FormatsCardState s;
    const InstalledProduct* inst = m.inst(p);
    const bool busy = m.job(p).has_value();
    s.installed = inst != nullptr;
    s.header = inst ? "Installed on this Mac" : "Choose what to install";
    s.installFor = !inst;
    for (Format f : p.formats) {
        Row r;
        r.format = f;
        r.badge = std::string(f.badge());
        r.title = std::string(f.title());
        // An installed product may still lack this format, so the bundle can be null in either
        // mode.
        const InstalledBundle* b = inst ? inst->bundle(f) : nullptr;
        const bool file = p.artifact(f) != nullptr;
        if (b) {
            r.bundle = b->url;
            r.detail = replaceHome(b->url.parent_path().string(), home) + std::string(dot) + b->version +
                       (b->scope == Scope::system ? std::string(dot) + "all users" : std::string());
        } else if (file) {
            // The scope only decides the prefix: "~/" and the subpath for one user, "/" and the
            // same subpath for everyone.
            r.detail = std::string(choice.scope == Scope::user ? "~" : "") + "/" + std::string(f.userSubpath()) +
                       std::string(dot) + std::to_string(p.sizeMB) + " MB";
        } else {
            r.detail = "Not on the download server yet";
        }
        r.on = inst ? b != nullptr : choice.newFormats.count(f) > 0;
        // A running job locks every row. Otherwise a row needs something to act on: a bundle to
        // remove or a file to install.
        r.enabled = !busy && (b || file);
        s.rows.push_back(std::move(r));
    }
    if (inst)
        s.footnote = "Turning a format off removes it (asks first). Your presets are not affected.";
    else if (choice.scope == Scope::user)
        s.footnote = "Installs for you only, into your Library folder. No password needed.";
    else
        s.footnote = "Installs for everyone on this Mac, into /Library. macOS asks for your Mac password.";
    return s;
}

void FormatsCardState::toggle(AppModel& m, const Product& p, ProductChoice& choice, Format format, bool on) {
    const InstalledProduct* inst = m.inst(p);
    // Before the first install nothing is downloaded or removed here; only the set of wanted
    // formats changes, and repeating a press is harmless to it.
    if (!inst) {
        if (on)
            choice.newFormats.insert(format);
        else
            choice.newFormats.erase(format);
        return;
    }
    // The row may have been drawn before a job began, so the lock is checked again at the press.
    if (m.job(p)) return;
    if (on) {
        // An added format follows the scope of the existing installation, not the one in the
        // choice.
        m.install(p, std::vector<Format>{format}, Job::Kind::install, inst->mainScope());
    } else if (const InstalledBundle* b = inst->bundle(format)) {
        // Removal uses the scope of this very bundle, which need not be the product's main one.
        m.askRemove(p, {format}, b->scope);
    }
}

}  // namespace ql
