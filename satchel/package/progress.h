// Progress of a pack on standard error: a line per segment, or one bar redrawn in place when
// standard error is a terminal. Quiet shows nothing.
#ifndef SATCHEL_PROGRESS_H
#define SATCHEL_PROGRESS_H

#include <stdint.h>

#include <cstddef>

class Progress {
 public:
  Progress(bool quiet, uint64_t totalBytes, size_t segments);
  void SegmentStarted(size_t segment, size_t files, uint64_t bytes);
  void Advance(uint64_t bytes);
  void SegmentDone(uint64_t size);
  // Ends the bar's line; call once when the package is complete or abandoned.
  void Finish();

 private:
  void DrawBar();
  bool quiet_, bar_;
  uint64_t total_, done_ = 0;
  size_t segments_, segment_ = 0, files_ = 0;
  uint64_t segmentBytes_ = 0;
  int shownPercent_ = -1;
  bool drawn_ = false;
};

#endif
