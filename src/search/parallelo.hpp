#pragma once

// Work spread over threads inside one call of the search area; nothing outlives the call.

#include <cstddef>
#include <functional>

namespace velmasta::search {

// The threads worth starting for work in `parti` pieces: at most the machine's cores.
std::size_t fili_per(std::size_t parti);

// Runs `lavoro(0)` to `lavoro(n - 1)`, each on a thread of its own where one can be started
// and on the caller's thread otherwise; returns when all have ended.
void in_parallelo(std::size_t n, const std::function<void(std::size_t)>& lavoro);

}  // namespace velmasta::search
