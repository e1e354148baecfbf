/*
 * Spreads work across threads within one call. fili_per caps a number of pieces at the machine's
 * cores. in_parallelo runs pieces 1 to n-1 on new threads and piece 0, plus any piece that could
 * not get a thread, on the caller's thread.
 */
#include "search/parallelo.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace velmasta::search {

std::size_t fili_per(std::size_t parti) {
  std::size_t core = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(parti, 1, core);
}

void in_parallelo(std::size_t n, const std::function<void(std::size_t)>& lavoro) {
  std::vector<std::thread> fili;
  std::vector<std::size_t> rimasti;
  for (std::size_t k = 1; k < n; ++k) {
    try {
      fili.emplace_back(lavoro, k);
    } catch (const std::system_error&) {
      rimasti.push_back(k);  // no thread to be had: done here below
    }
  }
  if (n > 0) lavoro(0);
  for (std::size_t k : rimasti) lavoro(k);
  for (auto& f : fili) f.join();
}

}  // namespace velmasta::search
