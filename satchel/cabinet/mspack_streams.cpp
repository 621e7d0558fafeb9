/*
 * Fills libmspack's table of callbacks with functions that work on stream objects instead of the
 * file system. Opening looks the name up among the registered openers and wraps the stream it
 * makes in a heap handle, which libmspack hands back on read, write, seek and tell until close
 * deletes it. Streams advance their own position as bytes pass, while seeking just sets it. Two
 * streams over byte vectors, one reading and one writing, are included.
 */
#include "mspack_streams.h"

#include <string.h>

#include <algorithm>

namespace {
// Stands behind the opaque mspack_file pointer and owns the stream, so deleting it in Close
// destroys the stream too.
struct OpenFile {
  std::unique_ptr<MspackStream> stream;
};

MspackStream *StreamOf(mspack_file *file) {
  return reinterpret_cast<OpenFile *>(file)->stream.get();
}

void Close(mspack_file *file) { delete reinterpret_cast<OpenFile *>(file); }

int Read(mspack_file *file, void *buffer, int bytes) {
  // A negative count must stop here: the streams convert it to unsigned types, where -1 would
  // become a huge size.
  return bytes < 0 ? -1 : StreamOf(file)->Read(buffer, bytes);
}

int Write(mspack_file *file, void *buffer, int bytes) {
  return bytes < 0 ? -1 : StreamOf(file)->Write(buffer, bytes);
}

// Positions past the end are accepted, and just those before 0 fail. With Size() 100, an offset of
// -10 from the end gives 90.
int Seek(mspack_file *file, off_t offset, int mode) {
  MspackStream *stream = StreamOf(file);
  int64_t base = mode == MSPACK_SYS_SEEK_START ? 0
                 : mode == MSPACK_SYS_SEEK_CUR ? (int64_t)stream->position
                                               : (int64_t)stream->Size();
  int64_t to = base + (int64_t)offset;
  if (to < 0) return -1;
  stream->position = (uint64_t)to;
  return 0;
}

off_t Tell(mspack_file *file) { return (off_t)StreamOf(file)->position; }

void Message(mspack_file *, const char *, ...) {}  // errors are reported by their numbers

void *Alloc(mspack_system *, size_t bytes) { return malloc(bytes); }

void Copy(void *source, void *destination, size_t bytes) { memmove(destination, source, bytes); }

class MemoryReader : public MspackStream {
 public:
  explicit MemoryReader(const std::vector<uint8_t> *bytes) : bytes_(bytes) {}
  int Read(void *buffer, int bytes) override {
    // The comparison keeps the unsigned subtraction from wrapping after a seek past the end. With
    // 10 bytes at position 8, a request for 4 returns 2, and the next one 0.
    uint64_t left = position < bytes_->size() ? bytes_->size() - position : 0;
    size_t n = (size_t)std::min<uint64_t>(left, (uint64_t)bytes);
    memcpy(buffer, bytes_->data() + position, n);
    position += n;
    return (int)n;
  }
  uint64_t Size() const override { return bytes_->size(); }

 private:
  const std::vector<uint8_t> *bytes_;
};

class MemoryWriter : public MspackStream {
 public:
  explicit MemoryWriter(std::vector<uint8_t> *bytes) : bytes_(bytes) { bytes_->clear(); }
  int Write(const void *buffer, int bytes) override {
    // Grows but never shrinks, so rewriting earlier bytes keeps the later ones. Writing 3 bytes at
    // position 6 of a 4-byte vector resizes it to 9 and leaves bytes 4 and 5 zero.
    if (bytes_->size() < position + bytes) bytes_->resize(position + bytes);
    memcpy(bytes_->data() + position, buffer, (size_t)bytes);
    position += bytes;
    return bytes;
  }
  uint64_t Size() const override { return bytes_->size(); }

 private:
  std::vector<uint8_t> *bytes_;
};
}  // namespace

MspackStreams::MspackStreams() {
  system_.base.open = Open;
  system_.base.close = Close;
  system_.base.read = Read;
  system_.base.write = Write;
  system_.base.seek = Seek;
  system_.base.tell = Tell;
  system_.base.message = Message;
  system_.base.alloc = Alloc;
  system_.base.free = free;
  system_.base.copy = Copy;
  system_.base.null_ptr = nullptr;
  system_.owner = this;
}

mspack_file *MspackStreams::Open(mspack_system *self, const char *name, int mode) {
  MspackStreams *streams = Of(self);
  auto it = streams->openers_.find(name);
  if (it == streams->openers_.end()) return nullptr;
  // Each open runs the opener again, so two handles on one name have separate OpenFile objects.
  std::unique_ptr<MspackStream> stream = it->second(mode);
  if (!stream) return nullptr;
  return reinterpret_cast<mspack_file *>(new OpenFile{std::move(stream)});
}

std::string MspackStreams::TakeError() {
  std::string error;
  // The swap leaves error_ empty, which lets KeepError record the next failure.
  error.swap(error_);
  return error;
}

// The stream holds the bare pointer, so the vector must outlive it.
std::unique_ptr<MspackStream> ReadingMemory(const std::vector<uint8_t> *bytes) {
  return std::make_unique<MemoryReader>(bytes);
}

// The vector is emptied as soon as the stream is made, even if nothing is written afterwards.
std::unique_ptr<MspackStream> WritingMemory(std::vector<uint8_t> *bytes) {
  return std::make_unique<MemoryWriter>(bytes);
}

const char *MspackErrorText(int error) {
  switch (error) {
    case MSPACK_ERR_OK:
      return "no error";
    case MSPACK_ERR_ARGS:
      return "bad arguments";
    case MSPACK_ERR_OPEN:
      return "a file could not be opened";
    case MSPACK_ERR_READ:
      return "the data end too soon";
    case MSPACK_ERR_WRITE:
      return "an output file could not be written";
    case MSPACK_ERR_SEEK:
      return "an offset points outside the data";
    case MSPACK_ERR_NOMEMORY:
      return "out of memory";
    case MSPACK_ERR_SIGNATURE:
      return "a signature does not match";
    case MSPACK_ERR_DATAFORMAT:
      return "a header or a block is malformed";
    case MSPACK_ERR_CHECKSUM:
      return "a data block fails its checksum";
    case MSPACK_ERR_DECRUNCH:
      return "the compressed data do not decode";
    default:
      return "an unknown error";
  }
}
