#pragma once

namespace velmasta::shell {

// Builds and runs the program: the single-instance lock, the context on its 8 MiB thread, the
// window, the setup hook and the event loop. Returns the process's exit code.
int run(int argc, char** argv);

}  // namespace velmasta::shell
