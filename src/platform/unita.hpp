#pragma once

// The roots of the computer's drives, for a scan of the whole computer.

#include <functional>
#include <string>
#include <vector>

namespace velmasta::unita {

// On Linux the one root "/"; on Windows the drives from "A:\" to "Z:\" whose root answers.
std::vector<std::string> list_drive_roots();

// The Windows form: "A:\" to "Z:\" in letter order, each kept when `risponde` (a metadata
// query that follows links) succeeds for it.
std::vector<std::string> radici_windows(const std::function<bool(const std::string&)>& risponde);

}  // namespace velmasta::unita
