/*
 * Passes plain data through and expands SZDD data by running libmspack between two in-memory
 * streams. Failures come back as text in the result.
 */
#include "side_file_expand.h"

#include "cabinet/mspack_streams.h"
#include "cabinet/szdd_encoder.h"

ExpandedSideFile ExpandSideFileData(const std::vector<uint8_t> &data) {
  ExpandedSideFile out;
  out.szdd = IsSzdd(data);
  if (!out.szdd) {
    out.bytes = data;
    return out;
  }
  MspackStreams streams;
  streams.Add("in", [&](int mode) {
    return mode == MSPACK_SYS_OPEN_READ ? ReadingMemory(&data) : nullptr;
  });
  streams.Add("out", [&](int mode) {
    return mode == MSPACK_SYS_OPEN_WRITE ? WritingMemory(&out.bytes) : nullptr;
  });
  msszdd_decompressor *szddd = mspack_create_szdd_decompressor(streams.system());
  if (!szddd) {
    out.error = MspackErrorText(MSPACK_ERR_NOMEMORY);
    return out;
  }
  msszddd_header *header = szddd->open(szddd, "in");
  // When open fails there is no header to extract from or close, so the error is asked of the
  // decompressor, before it is destroyed.
  int error = header ? szddd->extract(szddd, header, "out") : szddd->last_error(szddd);
  if (header) szddd->close(szddd, header);
  mspack_destroy_szdd_decompressor(szddd);
  if (error != MSPACK_ERR_OK) {
    out.error = MspackErrorText(error);
    // Drops whatever was expanded before the failure.
    out.bytes.clear();
  }
  return out;
}
