/*
 * Finds a substring. An empty needle matches at `da`, and a one-byte needle goes to memchr. Longer
 * needles test sixteen start positions per block on their first and last byte, compare the middle
 * only where both match, and check the short tail one position at a time.
 */
#include "search/trova_testo.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace velmasta::search {

namespace {

// Lane i of a block is byte i of its two halves read as integers.
static_assert(std::endian::native == std::endian::little);

using Blocco = unsigned char __attribute__((vector_size(16)));

Blocco carica(const char* p) {
  Blocco b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

Blocco ripeti(char c) {
  Blocco b;
  for (auto i = 0u; i < sizeof b; ++i) b[i] = static_cast<unsigned char>(c);
  return b;
}

}  // namespace

std::size_t trova_testo(std::string_view testo, std::string_view ago, std::size_t da) {
  const std::size_t n = testo.size();
  const std::size_t k = ago.size();
  if (k == 0) return da <= n ? da : std::string_view::npos;
  if (da >= n || n - da < k) return std::string_view::npos;
  const char* h = testo.data();
  if (k == 1) {
    const void* p = std::memchr(h + da, ago[0], n - da);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - h) : std::string_view::npos;
  }
  const Blocco primo = ripeti(ago.front());
  const Blocco ultimo = ripeti(ago.back());
  std::size_t i = da;
  // Whole blocks while the last byte's block stays inside the text.
  for (; i + k - 1 + sizeof(Blocco) <= n; i += sizeof(Blocco)) {
    // Each lane is 0xFF where position i+lane holds the needle's first byte and position
    // i+lane+k-1 holds its last byte.
    auto uguali = (carica(h + i) == primo) & (carica(h + i + k - 1) == ultimo);
    std::uint64_t meta[2];
    std::memcpy(meta, &uguali, sizeof meta);
    for (int m = 0; m < 2; ++m) {
      std::uint64_t bit = meta[m];
      while (bit != 0) {
        // ctz/8 gives the lane. For example, a lowest set bit of 24 in the second half means
        // position i+8+3.
        std::size_t j = i + 8 * m + static_cast<std::size_t>(__builtin_ctzll(bit)) / 8;
        if (std::memcmp(h + j + 1, ago.data() + 1, k - 2) == 0) return j;
        // Clears the whole byte of the lane just tested, so the next candidate is found.
        bit &= ~(0xFFull << (__builtin_ctzll(bit) & ~7));
      }
    }
  }
  for (; i + k <= n; ++i) {
    if (h[i] == ago.front() && std::memcmp(h + i + 1, ago.data() + 1, k - 1) == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace velmasta::search
