// run: the start function. Assembles the application (builder, updater plugin, the local
// agent as setup hook, command_dispatcher), builds the generated context on its own thread,
// then runs the window event loop; the process ends when the window closes. Fatal start-up
// failures write their message to the standard error stream and exit with code 101.
#pragma once

namespace velmora {

[[noreturn]] void run();

}  // namespace velmora
