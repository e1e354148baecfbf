#pragma once

// Wall-clock and memory measurement for the benchmarks.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace velmasta::bench {

// How long one call of `f` took, in seconds.
template <class F>
double secondi(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The middle value of a non-empty list of measurements.
inline double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The resident memory of this process now, in bytes.
inline std::size_t residente() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long totale = 0, residenti = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &totale, &residenti) != 2) residenti = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(residenti) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Sets the high-water mark of the resident memory back to the resident memory now; false when
// the kernel does not allow it.
inline bool azzera_picco_residente() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool scritto = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && scritto;
}

// The high-water mark of the resident memory since the start or the last reset, in bytes; 0
// when it cannot be read.
inline std::size_t picco_residente() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  std::size_t kib = 0;
  char riga[256];
  while (std::fgets(riga, sizeof riga, f) != nullptr) {
    if (std::sscanf(riga, "VmHWM: %zu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib * 1024;
}

}  // namespace velmasta::bench
