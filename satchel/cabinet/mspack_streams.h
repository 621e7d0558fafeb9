// libmspack on the host, with every byte it reads or writes passing through streams of ours: the
// segments are read straight out of the package (and deciphered as they are read), side files
// from memory, and each extracted file goes into a file that satchel has opened itself. libmspack
// never opens a path of the file system.
#ifndef SATCHEL_MSPACK_STREAMS_H
#define SATCHEL_MSPACK_STREAMS_H

#include <mspack.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One open stream. Errors are kept, not thrown: libmspack is C and must not be unwound through.
class MspackStream {
 public:
  virtual ~MspackStream() = default;
  virtual int Read(void *buffer, int bytes) {
    (void)buffer, (void)bytes;
    return -1;
  }
  virtual int Write(const void *buffer, int bytes) {
    (void)buffer, (void)bytes;
    return -1;
  }
  // The size for seeks from the end; streams that only write give 0.
  virtual uint64_t Size() const { return 0; }
  uint64_t position = 0;
};

// A table of names that libmspack may open, each with the function that makes its stream.
class MspackStreams {
 public:
  using Opener = std::function<std::unique_ptr<MspackStream>(int mode)>;
  MspackStreams();
  MspackStreams(const MspackStreams &) = delete;
  MspackStreams &operator=(const MspackStreams &) = delete;

  mspack_system *system() { return &system_.base; }
  void Add(const std::string &name, Opener opener) { openers_[name] = std::move(opener); }
  // The first error a stream kept since the last call, or "" (a read error of the package, a
  // write error of an output file), for a message better than libmspack's number.
  std::string TakeError();
  void KeepError(const std::string &message) {
    if (error_.empty()) error_ = message;
  }

 private:
  struct System {
    mspack_system base;  // first, so the pointer libmspack is given leads back here
    MspackStreams *owner;
  };
  static MspackStreams *Of(mspack_system *self) { return reinterpret_cast<System *>(self)->owner; }
  static mspack_file *Open(mspack_system *self, const char *name, int mode);
  System system_;
  std::map<std::string, Opener> openers_;
  std::string error_;
};

// Streams over bytes in memory: one that reads them, one that fills a vector.
std::unique_ptr<MspackStream> ReadingMemory(const std::vector<uint8_t> *bytes);
std::unique_ptr<MspackStream> WritingMemory(std::vector<uint8_t> *bytes);

// libmspack's error codes as words.
const char *MspackErrorText(int error);

#endif
