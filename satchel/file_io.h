// Reading input files and writing the output so that a failed run never leaves a half-written file.
#ifndef SATCHEL_FILE_IO_H
#define SATCHEL_FILE_IO_H

#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pe_image.h"

// An input file read by offset. Open failures throw SatchelError (kExitIoError) naming what the
// file is for, e.g. "the stub".
class InputFile {
 public:
  InputFile(const std::filesystem::path &path, const std::string &role);
  uint64_t size() const { return size_; }
  // Reads up to n bytes at offset; returns the count read (short only at the end of the file).
  uint32_t ReadAt(uint64_t offset, void *buffer, uint32_t n);
  // Reads exactly n bytes at offset, or throws SatchelError (kExitIoError).
  std::vector<uint8_t> ReadExact(uint64_t offset, uint32_t n);
  // This file as the format library's byte source (for PeImageEnd).
  ByteSource AsByteSource();
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string role_;
  std::ifstream stream_;
  uint64_t size_ = 0;
};

// The whole of a file of at most limit bytes. A larger file throws SatchelError (kExitBadInput)
// with the message "<role> '<path>' has N bytes; at most <limit> fit".
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path, const std::string &role,
                                   uint64_t limit);

// Writes a new file at path through write(), first into a temporary file beside it that is then
// moved over path. If write() throws or the disk fills, path is left as it was.
void ReplaceFileWith(const std::filesystem::path &path,
                     const std::function<void(std::ostream &)> &write);

// "'<path>'" for messages.
std::string Quoted(const std::filesystem::path &path);

#endif
