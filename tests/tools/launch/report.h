// The launcher's output: one line per event, flushed at once so a reader sees each as it happens.
//   window: JSON       a window an `expect` or `wait` step reached
//   unexpected: JSON   a window no step expected; it was answered so the run goes on
//                      (shot as SHOTS/unexpected-N.png)
//   open: JSON         a window still up when the time ran out (shot as SHOTS/timeout-N.png)
//   ended: JSON        a window an `endsession` step told that the session ends
//   failed: WHY        a step, the script or the start failed
//   timeout            the time ran out; the program and what it started were ended, with
//                      exit code 258 (WAIT_TIMEOUT)
//   exit-code: N       the program's full exit code, signed
#pragma once
#include <string>

void Report(const std::string &line);
