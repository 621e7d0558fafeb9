// A read-only copy of some bytes placed so that the byte after the last one lies on an inaccessible
// page: a reader that looks one byte too far faults at once instead of reading whatever follows.
// The format's readers take outside input, so the damaged-input tests run over these buffers.
#ifndef SATCHEL_TESTS_GUARDED_BUFFER_H
#define SATCHEL_TESTS_GUARDED_BUFFER_H

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::vector<uint8_t> &bytes) : size_((uint32_t)bytes.size()) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t dataPages = (bytes.size() + page - 1) / page;
    span_ = (dataPages + 1) * page;
    void *base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = (uint8_t *)base;
    uint8_t *guard = base_ + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    data_ = guard - bytes.size();
    if (!bytes.empty()) memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBuffer() { munmap(base_, span_); }
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;

  const uint8_t *data() const { return data_; }
  uint8_t *data() { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t *base_ = nullptr;
  uint8_t *data_ = nullptr;
  size_t span_ = 0;
  uint32_t size_;
};

#endif
