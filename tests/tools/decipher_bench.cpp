// decipher-bench.exe: how fast the stub deciphers a segment, in bytes per second on one core.
//   decipher-bench.exe [MIB]
// Times TransformBuffer, the very code the stub runs over a mapped segment file, on MIB MiB
// (default 256) of enciphered bytes, and memcpy over the same buffer as the machine's baseline;
// the best of three passes of each. Checks that the deciphered bytes are the plain ones, so a
// fast but wrong transform cannot pass for a fast one. Prints `NAME BYTES SECONDS` lines.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "package_format.h"
#include "segment_cipher.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = {};
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Deterministic bytes: a linear congruential sequence, so every run deciphers the same data.
void Fill(std::vector<uint8_t> &bytes) {
  uint32_t state = 0x5A7C4E1u;
  for (uint8_t &b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 256;
  const uint32_t size = mib << 20;
  std::vector<uint8_t> plain(size), work(size), copy(size);
  Fill(plain);

  static const uint8_t kPassword[] = "Sat-bench-7";
  const uint32_t n = sizeof kPassword - 1;
  uint8_t *key = MakeSegmentKey(kPassword, n, kSegmentKeyMask, kSegmentKeyMaskSize);
  if (!key) return 1;

  double best = 1e30, bestCopy = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    std::memcpy(work.data(), plain.data(), size);
    TransformBuffer(work.data(), size, key, n, 0, 1);
    double start = Now();
    TransformBuffer(work.data(), size, key, n, 0, 0);
    double took = Now() - start;
    if (took < best) best = took;
    if (std::memcmp(work.data(), plain.data(), size) != 0) {
      std::printf("failed: deciphered bytes differ from the plain ones\n");
      return 1;
    }
    start = Now();
    std::memcpy(copy.data(), work.data(), size);
    took = Now() - start;
    if (took < bestCopy) bestCopy = took;
  }
  std::free(key);
  std::printf("decipher %lu %.6f\nmemcpy %lu %.6f\n", static_cast<unsigned long>(size), best,
              static_cast<unsigned long>(size), bestCopy);
  return 0;
}
