// Reads a cabinet held in memory with libmspack, the cabinet reader the stub carries, so that the
// writer's cabinets are checked by code that is not ours.
#ifndef SATCHEL_TESTS_CABINET_READER_H
#define SATCHEL_TESTS_CABINET_READER_H

#include <mspack.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace cabtest {

using Bytes = std::vector<uint8_t>;

// Lets a test open a cabinet from a byte vector and get back what libmspack makes of it, with no
// disk file involved. ReadCabinet stores the cabinet as "in.cab" in a MemorySystem, whose
// callbacks libmspack uses in place of real file access, then extracts the files one after another
// into "out" and copies each result into an Entry. Failures are not thrown: they end up in
// Read::error as libmspack codes, so a test should check that before it trusts the entries.
struct Entry {
  std::string name;
  Bytes bytes;
  int attributes;
  int year, month, day, hour, minute, second;
};

// When extraction fails part way, entries still holds the files that came out before the failing
// one.
struct Read {
  int error = MSPACK_ERR_OK;  // of opening the cabinet or extracting a file
  std::vector<Entry> entries;
  int folders = 0;
};

// The mspack_system that keeps every file in memory, by name.
class MemorySystem {
  mspack_system system_;  // first, so that a pointer to it is a pointer to this object

 public:
  MemorySystem() {
    system_.open = Open;
    system_.close = Close;
    system_.read = ReadFile;
    system_.write = WriteFile;
    system_.seek = Seek;
    system_.tell = Tell;
    system_.message = Message;
    system_.alloc = [](mspack_system *, size_t n) { return malloc(n); };
    system_.free = free;
    // libmspack passes the source first and memmove takes the destination first, so the arguments
    // are swapped here.
    system_.copy = [](void *from, void *to, size_t n) { memmove(to, from, n); };
    system_.null_ptr = nullptr;
  }
  mspack_system *system() { return reinterpret_cast<mspack_system *>(this); }
  std::map<std::string, Bytes> files;

 private:
  // An open handle: a position of its own over bytes that the map owns. The pointer survives later
  // opens because std::map does not move its elements when others are added.
  struct File {
    Bytes *bytes;
    size_t at;
  };
  static MemorySystem *Of(mspack_system *self) { return reinterpret_cast<MemorySystem *>(self); }
  static mspack_file *Open(mspack_system *self, const char *name, int mode) {
    MemorySystem *memory = Of(self);
    if (mode == MSPACK_SYS_OPEN_READ && !memory->files.count(name)) return nullptr;
    // Clearing on a write open lets "out" be reused: a short file extracted after a long one does
    // not keep the long one's tail.
    if (mode == MSPACK_SYS_OPEN_WRITE) memory->files[name].clear();
    return reinterpret_cast<mspack_file *>(new File{&memory->files[name], 0});
  }
  static void Close(mspack_file *file) { delete reinterpret_cast<File *>(file); }
  static int ReadFile(mspack_file *file, void *buffer, int n) {
    File *f = reinterpret_cast<File *>(file);
    // The inner min keeps the subtraction from wrapping when a seek has gone past the end. With 10
    // bytes, position 8 and n = 4, take is 10 - 8 = 2; the next read returns 0, which means end of
    // file.
    size_t take = std::min((size_t)n, f->bytes->size() - std::min(f->at, f->bytes->size()));
    memcpy(buffer, f->bytes->data() + f->at, take);
    f->at += take;
    return (int)take;
  }
  static int WriteFile(mspack_file *file, void *buffer, int n) {
    File *f = reinterpret_cast<File *>(file);
    // Grows only when the write passes the end: 10 bytes, position 8 and n = 4 give 12. A write
    // inside the existing bytes overwrites them and keeps the size.
    if (f->bytes->size() < f->at + n) f->bytes->resize(f->at + n);
    memcpy(f->bytes->data() + f->at, buffer, n);
    f->at += n;
    return n;
  }
  static int Seek(mspack_file *file, off_t offset, int mode) {
    File *f = reinterpret_cast<File *>(file);
    off_t base = mode == MSPACK_SYS_SEEK_START ? 0
                 : mode == MSPACK_SYS_SEEK_CUR ? (off_t)f->at
                                               : (off_t)f->bytes->size();
    // Only a position before the start is refused; one past the end is accepted, and ReadFile then
    // returns 0.
    if (base + offset < 0) return -1;
    f->at = (size_t)(base + offset);
    return 0;
  }
  static off_t Tell(mspack_file *file) { return (off_t) reinterpret_cast<File *>(file)->at; }
  static void Message(mspack_file *, const char *, ...) {}
};

inline Read ReadCabinet(const Bytes &cabinet) {
  MemorySystem memory;
  memory.files["in.cab"] = cabinet;
  Read result;
  mscab_decompressor *cabd = mspack_create_cab_decompressor(memory.system());
  mscabd_cabinet *cab = cabd->open(cabd, "in.cab");
  if (!cab) {
    result.error = cabd->last_error(cabd);
  } else {
    // Counts the linked list: one for the head if there is one, then one for each next link, so
    // two folders give 1 + 1.
    result.folders = cab->folders ? 1 : 0;
    for (mscabd_folder *folder = cab->folders; folder && folder->next; folder = folder->next)
      result.folders++;
    for (mscabd_file *file = cab->files; file; file = file->next) {
      int rc = cabd->extract(cabd, file, "out");
      if (rc != MSPACK_ERR_OK) {
        result.error = rc;
        break;
      }
      result.entries.push_back(Entry{file->filename, memory.files["out"], file->attribs,
                                     file->date_y, file->date_m, file->date_d, file->time_h,
                                     file->time_m, file->time_s});
    }
    // Closing frees the list that file and folder point into, so it comes after the loop; the
    // entries hold copies of names and bytes.
    cabd->close(cabd, cab);
  }
  mspack_destroy_cab_decompressor(cabd);
  return result;
}

}  // namespace cabtest

#endif
