/*
 * Counts packed bytes against a total fixed at construction and reports on standard error.
 * SegmentStarted and Advance redraw the bar; without a bar, SegmentDone prints a line from the
 * figures SegmentStarted stored, so it has to follow that call.
 */
#include "progress.h"

#include <fmt/format.h>

#include <string>

#include "platform/platform.h"

namespace {
constexpr int kBarWidth = 30;
}

Progress::Progress(bool quiet, uint64_t totalBytes, size_t segments)
    : quiet_(quiet),
      bar_(!quiet && StandardErrorIsTerminal()),
      total_(totalBytes),
      segments_(segments) {}

void Progress::SegmentStarted(size_t segment, size_t files, uint64_t bytes) {
  segment_ = segment;
  files_ = files;
  segmentBytes_ = bytes;
  if (bar_) DrawBar();
}

void Progress::Advance(uint64_t bytes) {
  done_ += bytes;
  if (bar_) DrawBar();
}

void Progress::SegmentDone(uint64_t size) {
  if (quiet_ || bar_) return;
  fmt::print(stderr, "satchel: segment {}/{}: {} file{}, {} bytes -> {} bytes\n", segment_ + 1,
             segments_, files_, files_ == 1 ? "" : "s", segmentBytes_, size);
}

void Progress::DrawBar() {
  int percent = total_ == 0 ? 100 : (int)(done_ * 100 / total_);
  // Redraws only when the whole percentage changes; shownPercent_ starts at -1, so 0 is drawn too.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  // Rounds down: 33 percent fills 9 of 30 places.
  int filled = percent * kBarWidth / 100;
  fmt::print(stderr, "\rsatchel: [{}{}] {:3}%  segment {}/{}", std::string(filled, '#'),
             std::string(kBarWidth - filled, ' '), percent, segment_ + 1, segments_);
  drawn_ = true;
}

void Progress::Finish() {
  if (drawn_) fmt::print(stderr, "\n");
  drawn_ = false;
}
