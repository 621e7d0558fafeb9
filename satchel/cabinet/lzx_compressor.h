// Our LZX compressor for cabinet folders: the folder's bytes in frames of 32 KiB, E8 call
// translation, a near-optimal parse over binary trees that reach back the whole window (2^15
// to 2^21 bytes), and blocks of one or more frames, each verbatim, aligned offset or uncompressed,
// whichever is smallest, with Huffman trees built for it. Each frame's output is one CFDATA
// block. Single-threaded: every frame depends on the window before it, and the same bytes in
// give the same bytes out.
#ifndef SATCHEL_LZX_COMPRESSOR_H
#define SATCHEL_LZX_COMPRESSOR_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>

class LzxCompressor {
 public:
  // Takes each frame's output (at most its input plus kLzxFrameOverhead bytes) and the number
  // of bytes it expands to.
  using FrameSink = std::function<void(const uint8_t *data, uint32_t size, uint32_t expanded)>;

  explicit LzxCompressor(unsigned windowBits);  // 15..21
  ~LzxCompressor();
  LzxCompressor(const LzxCompressor &) = delete;
  LzxCompressor &operator=(const LzxCompressor &) = delete;

  // Starts a folder of `bytes` bytes (at most 0x7FFF8000). The size is needed up front: the
  // decoder knows the last frame's length from it, and translates calls in no frame of 10
  // bytes or fewer.
  void StartFolder(uint64_t bytes, FrameSink sink);
  // Takes the folder's next bytes; frames go to the sink as their blocks are decided.
  void Add(const uint8_t *data, size_t n);
  // Writes what is left, once the folder's bytes are all given.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

#endif
