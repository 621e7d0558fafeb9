// Our LZX compressor against libmspack's LZX decoder, the one the stub carries: every input goes
// through satchel's cabinet writer into a cabinet in memory, libmspack's cabinet reader expands
// it, and the bytes must be the input's. A cabinet holds no checksum of what it expands to, so
// a wrong match in the stream expands "successfully"; only the comparison with the input shows it.
//
// An input that starts with a recipe line makes data of a shape that breaks LZ77 coders:
//
//   WINDOW SHAPE N SIZE\n REST      WINDOW 15..21, SIZE bytes (at most kMaxBytes); REST seeds
//                                   the shape's random choices
//   period  a unit of random bytes repeated at a distance of 2^WINDOW + N (N at most 64; at
//           -3 and -4 the farthest a match may reach), so every match is as far as it can be
//   runs    runs of one byte, each 1 to N long
//   e8      x86-like code in which N in 100 instructions are CALLs (E8 and a 32-bit target to
//           a few functions), and lone E8 bytes: the call translation's work
//   text    lines of 4 to 14 words drawn from N words: many short matches everywhere
//   copies  random bytes and copies of 2 to N of the bytes before them, from anywhere in the
//           window and a little beyond, near ones more often (N 0: random bytes alone)
//
// Any other input is compressed as it is, at the window its first byte picks (15 + byte % 7),
// so that the fuzzer's own mutations are tried too.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cabinet/cabinet_writer.h"
#include "cabinet_reader.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Three and a half windows of 2 MiB: data that spans more than one window at every size.
constexpr size_t kMaxBytes = 7u << 20;

struct Recipe {
  unsigned windowBits = kLzxMinWindowBits;
  Bytes data;
};

// splitmix64, seeded by the input's bytes: the same input always makes the same data.
class Random {
 public:
  explicit Random(const uint8_t *data, size_t n) {
    for (size_t i = 0; i < n; i++) state_ = (state_ ^ data[i]) * 0x100000001B3ull;
  }
  uint32_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (uint32_t)(z ^ (z >> 31));
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

 private:
  uint64_t state_ = 0xCBF29CE484222325ull;
};

Bytes Period(Random &rng, unsigned windowBits, long n, size_t size) {
  long window = 1L << windowBits;
  size_t period = (size_t)std::max(1L, window + std::min(n, 64L));
  Bytes unit(std::min(period, size));
  for (uint8_t &b : unit) b = (uint8_t)rng.Next();
  Bytes out;
  while (out.size() < size)
    out.insert(out.end(), unit.begin(),
               unit.begin() + (ptrdiff_t)std::min(unit.size(), size - out.size()));
  return out;
}

Bytes Runs(Random &rng, long n, size_t size) {
  Bytes out;
  while (out.size() < size)
    out.insert(out.end(),
               std::min<size_t>(1 + rng.Below((uint32_t)std::max(1L, n)), size - out.size()),
               (uint8_t)rng.Next());
  return out;
}

Bytes Calls(Random &rng, long n, size_t size) {
  const uint32_t functions[] = {0x1000, 0x2480, 0x7F00, 0x12345, 0x30000, 0x7FFFFFF0};
  static const uint8_t kOps[][3] = {{0x8B, 0x45, 0x08}, {0x89, 0xE5, 0x55}, {0x83, 0xC4, 0x10}};
  Bytes out;
  while (out.size() < size) {
    uint32_t pick = rng.Below(100);
    if (pick < (uint32_t)std::max(0L, n)) {
      uint32_t relative = functions[rng.Below(6)] - (uint32_t)(out.size() + 5);
      out.push_back(0xE8);
      for (int b = 0; b < 4; b++) out.push_back((uint8_t)(relative >> (8 * b)));
    } else if (pick % 4 == 0) {
      out.push_back(0xE8);  // an E8 byte that is no call, followed by whatever comes
    } else {
      const uint8_t *op = kOps[rng.Below(3)];
      out.insert(out.end(), op, op + 3);
    }
  }
  out.resize(size);
  return out;
}

Bytes Text(Random &rng, long n, size_t size) {
  // The first 21 are bench/extract's words text, repeats and all.
  static const char *kWords[] = {
      "the",    "stub",      "expands",  "every",   "cabinet", "into",  "the",     "target",
      "folder", "and",       "restores", "the",     "stored",  "times", "and",     "attributes",
      "of",     "each",      "file",     "it",      "writes",  "files", "setup",   "window",
      "is",     "installer", "a",        "package", "error",   "value", "program", "name"};
  const uint32_t words = (uint32_t)std::min<long>(std::max(1L, n), std::size(kWords));
  std::string s;
  while (s.size() < size) {
    for (uint32_t w = 0, count = 4 + rng.Below(11); w < count; w++)
      s += std::string(w ? " " : "") + kWords[rng.Below(words)];
    s += "\r\n";
  }
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

Bytes Copies(Random &rng, unsigned windowBits, long n, size_t size) {
  const uint32_t longest = (uint32_t)std::min(std::max(0L, n), 65536L);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    if (longest < 2 || out.empty() || rng.Below(4) == 0) {
      for (uint32_t i = 1 + rng.Below(16); i > 0 && out.size() < size; i--)
        out.push_back((uint8_t)rng.Next());
      continue;
    }
    const uint32_t reach = (uint32_t)std::min<size_t>(out.size(), (1u << windowBits) + 8);
    const uint32_t distance = 1 + rng.Below(rng.Below(2) ? std::min(reach, 64u) : reach);
    // Byte by byte: a copy may overlap the bytes it makes, as a run does.
    for (uint32_t i = 2 + rng.Below(longest - 1); i > 0 && out.size() < size; i--)
      out.push_back(out[out.size() - distance]);
  }
  return out;
}

// Reads a recipe line; false if the input does not start with one.
bool ReadRecipe(const uint8_t *data, size_t n, Recipe &recipe) {
  const uint8_t *end = (const uint8_t *)memchr(data, '\n', std::min<size_t>(n, 64));
  if (!end) return false;
  std::string line((const char *)data, (size_t)(end - data));
  unsigned windowBits;
  char shape[8];
  long number;
  unsigned long size;
  int used = 0;
  if (sscanf(line.c_str(), "%u %7s %ld %lu%n", &windowBits, shape, &number, &size, &used) != 4 ||
      used != (int)line.size() || windowBits < kLzxMinWindowBits ||
      windowBits > kLzxMaxWindowBits || size > kMaxBytes)
    return false;
  Random rng(end + 1, (size_t)(data + n - (end + 1)));
  recipe.windowBits = windowBits;
  if (!strcmp(shape, "period"))
    recipe.data = Period(rng, windowBits, number, size);
  else if (!strcmp(shape, "runs"))
    recipe.data = Runs(rng, number, size);
  else if (!strcmp(shape, "e8"))
    recipe.data = Calls(rng, number, size);
  else if (!strcmp(shape, "text"))
    recipe.data = Text(rng, number, size);
  else if (!strcmp(shape, "copies"))
    recipe.data = Copies(rng, windowBits, number, size);
  else
    return false;
  return true;
}

class MemorySink : public CabinetSink {
 public:
  void Append(const uint8_t *data, size_t n) override { bytes.insert(bytes.end(), data, data + n); }
  void Patch(uint64_t at, const uint8_t *data, size_t n) override {
    if (at + n > bytes.size()) abort();
    memcpy(bytes.data() + at, data, n);
  }
  Bytes bytes;
};

Bytes WriteLzxCabinet(const Bytes &data, unsigned windowBits) {
  PayloadFile file;
  file.storedName = file.shownName = "data.bin";
  file.size = data.size();
  file.attributes = 0x20;
  CabinetPlan plan;
  plan.fileCount = 1;
  FolderPlan folder;
  folder.fileCount = 1;
  folder.bytes = data.size();
  plan.folders.push_back(folder);
  CabinetOptions options;
  options.compression = Compression::kLzx;
  options.lzxWindowBits = windowBits;
  MemorySink sink;
  WriteCabinet(
      plan, {file}, options,
      [&](size_t, uint64_t offset, uint8_t *buffer, size_t n) {
        memcpy(buffer, data.data() + offset, n);
      },
      sink);
  return sink.bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Recipe recipe;
  if (!ReadRecipe(data, size, recipe)) {
    if (size == 0) return 0;
    recipe.windowBits = kLzxMinWindowBits + data[0] % 7;
    recipe.data.assign(data + 1, data + size);
  }
  const Bytes cabinet = WriteLzxCabinet(recipe.data, recipe.windowBits);
  cabtest::Read read = cabtest::ReadCabinet(cabinet);
  if (read.error != MSPACK_ERR_OK || read.entries.size() != 1) {
    fprintf(stderr, "lzx:%u, %zu bytes: libmspack cannot read the cabinet (error %d)\n",
            recipe.windowBits, recipe.data.size(), read.error);
    abort();
  }
  const Bytes &got = read.entries[0].bytes;
  if (got != recipe.data) {
    size_t at = 0;
    while (at < got.size() && at < recipe.data.size() && got[at] == recipe.data[at]) at++;
    fprintf(stderr, "lzx:%u, %zu bytes: libmspack expands %zu bytes, wrong from offset %zu\n",
            recipe.windowBits, recipe.data.size(), got.size(), at);
    abort();
  }
  return 0;
}
