#pragma once

namespace ql::DesignModule {

// Before the GUI application exists: the software scene graph in every mode
// (so the window, the tests and the shots draw alike), the Basic controls
// style, and the shipped fonts.
void beforeApp();
// Makes "import Quellon.Design" available to every QML engine of the process.
void registerTypes();

}  // namespace ql::DesignModule
