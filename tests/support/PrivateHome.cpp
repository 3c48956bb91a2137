/*
 * Redirects the process's environment into a new temporary tree for as long as the object lives.
 * The constructor notes each variable's old value just before it overwrites it; the destructor
 * deletes the tree and then restores from those notes. The environment belongs to the whole
 * process, so create and destroy the object while no other thread uses it.
 */
#include "PrivateHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ql::test {

namespace fs = std::filesystem;

PrivateHome::PrivateHome() {
    // mkdtemp() writes the chosen name over the X's, so it needs a string of its own to modify.
    std::string tmpl = (fs::temp_directory_path() / "qltest-home-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("no private home: mkdtemp failed");
    root_ = tmpl;
    const fs::path home = root_ / "home";
    const std::vector<std::pair<const char*, fs::path>> folders = {
        {"HOME", home},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_STATE_HOME", home / ".local/state"},
        {"XDG_RUNTIME_DIR", root_ / "runtime"},
        {"QL_CENTER_DIR", home / "center"},
        {"QL_CENTER_CACHE", home / "cache"},
    };
    auto set = [this](const char* name, const fs::path& value) {
        const char* old = std::getenv(name);
        // An empty optional means the variable was unset, which differs from set to ""; the
        // destructor unsets it again.
        before_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    };
    for (const auto& [name, folder] : folders) {
        // Folders that exist, as a real home's do (the Trash, for one, looks).
        fs::create_directories(folder);
        set(name, folder);
    }
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    set("QL_CENTER_LOG", home / "logs/Center.log");
}

PrivateHome::~PrivateHome() {
    std::error_code ec;
    // A test may leave a folder without rights for its owner.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are added before the iterator steps on, so it can then enter the folder. Links
        // are left out because permissions() would follow them and change a folder outside the
        // tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Errors go into `ec` and are dropped, as a destructor must not throw.
    fs::remove_all(root_, ec);
    for (const auto& [name, value] : before_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

}  // namespace ql::test
