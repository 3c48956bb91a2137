#pragma once

namespace ql::ShellModule {

// Makes "import Quellon.Pages" and "import Quellon.Shell" available, after
// the design module; safe to call more than once.
void registerTypes();

// Where the shell's QML files are in the resources.
inline constexpr const char* qmlFolder = "qrc:/qt-project.org/imports/Quellon/Shell/";

}  // namespace ql::ShellModule
