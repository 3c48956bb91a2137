#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ql::ToolPaths {

// The tools the engine calls by their macOS paths.
inline constexpr std::string_view ditto = "/usr/bin/ditto";
inline constexpr std::string_view codesign = "/usr/bin/codesign";
inline constexpr std::string_view pkgutil = "/usr/sbin/pkgutil";
inline constexpr std::string_view xattr = "/usr/bin/xattr";
inline constexpr std::string_view auval = "/usr/bin/auval";
inline constexpr std::string_view killall = "/usr/bin/killall";
inline constexpr std::string_view sh = "/bin/sh";
inline constexpr std::string_view mkdir = "/bin/mkdir";
inline constexpr std::string_view rm = "/bin/rm";
inline constexpr std::string_view mv = "/bin/mv";
inline constexpr std::string_view chmod = "/bin/chmod";
inline constexpr std::string_view chown = "/usr/sbin/chown";
inline constexpr std::string_view id = "/usr/bin/id";
inline constexpr std::string_view grep = "/usr/bin/grep";

// Where the tool that macOS keeps at `macPath` is here. On macOS the path
// itself; on Linux our stand-in tools live in the tool folder, the system's
// own tools at their Linux paths. Paths not in the table come back unchanged.
std::string path(std::string_view macPath);

// `path(macPath)` as one word of a shell script: unquoted when it holds only
// characters a shell leaves alone, else quoted with Sh::q.
std::string scriptWord(std::string_view macPath);

// The all-users scripts' command that gives a copied bundle to root, without
// its operand: "/usr/sbin/chown -R root:wheel" on macOS, "/bin/chown -R 0:0"
// on Linux (Linux has no group wheel).
std::string chownToRoot();

// The folder of the stand-in tools: ../libexec/qlcenter beside the running
// program when it is there (the build tree and an installed copy), else the
// folder the build put them in.
const std::filesystem::path& toolFolder();

}  // namespace ql::ToolPaths
