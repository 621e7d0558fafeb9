#include "driver.h"

#include <string>

#include "report.h"
#include "session_end.h"
#include "window_controls.h"
#include "window_describe.h"
#include "window_shot.h"

namespace {

const DWORD kPollMs = 50;
// How long a window no step expects stands before it counts as unexpected. By then it has painted
// for its screenshot, and a window that goes away by itself sooner (a progress window of a small
// package) blocks nothing.
const DWORD kSettleMs = 1000;
// The exit code a program ended at the time-out gets (WAIT_TIMEOUT).
const UINT kTimeoutExitCode = 258;

// Answers a window the script has no step for: its default button, else WM_CLOSE.
void Answer(HWND window) {
  HWND button = DismissButton(window);
  if (!button || !Click(button).empty()) PostMessageA(window, WM_CLOSE, 0, 0);
}

// True when CONTROL is in every one of STATES.
bool InStates(HWND control, const std::vector<ControlState> &states) {
  for (ControlState state : states) {
    bool enabled = IsWindowEnabled(control) != 0, visible = IsWindowVisible(control) != 0;
    bool holds = state == ControlState::Enabled    ? enabled
                 : state == ControlState::Disabled ? !enabled
                 : state == ControlState::Visible  ? visible
                                                   : !visible;
    if (!holds) return false;
  }
  return true;
}

struct Tracked {
  HWND window;
  DWORD firstSeen;
  bool handled;  // claimed by an `expect`, or reported as unexpected
  bool allowed;  // matched an `allow` once: a window going away reads as captionless, so the
                 // match is kept rather than asked again
};

class Driver {
 public:
  Driver(ChildProcess &child, const std::vector<Step> &steps, const LaunchOptions &options)
      : child_(child), steps_(steps), options_(options) {}
  int Run();

 private:
  enum class Progress { Done, Waiting, Failed };

  void TrackWindows(DWORD now);
  void RunScript();
  Progress RunStep(const Step &step, std::string &error);
  Progress Expect(const std::string &caption);
  Progress Back(const std::string &caption);
  void Fail(const std::string &why);
  void ReportUnexpected(DWORD now);
  void ReportOpenWindows();
  bool IsAllowed(HWND window) const;
  std::string ShotPath(const std::string &name) const;

  ChildProcess &child_;
  const std::vector<Step> &steps_;
  const LaunchOptions &options_;
  std::vector<Tracked> tracked_;  // in the order the windows appeared
  std::vector<std::string> allowed_;
  HWND current_ = nullptr;
  size_t next_ = 0;
  int unexpectedCount_ = 0;
  bool failed_ = false;
};

void Driver::TrackWindows(DWORD now) {
  std::vector<Tracked> kept;
  for (const Tracked &t : tracked_) {
    if (IsWindow(t.window)) kept.push_back(t);
  }
  tracked_.swap(kept);
  for (HWND window : child_.Windows()) {
    bool known = false;
    for (const Tracked &t : tracked_) known = known || t.window == window;
    if (!known) tracked_.push_back({window, now, false, false});
  }
}

void Driver::RunScript() {
  while (!failed_ && next_ < steps_.size()) {
    std::string error;
    Progress progress = RunStep(steps_[next_], error);
    if (progress == Progress::Waiting) return;
    if (progress == Progress::Failed) return Fail(error);
    ++next_;
  }
}

Driver::Progress Driver::Expect(const std::string &caption) {
  for (Tracked &t : tracked_) {
    if (t.handled || WindowText(t.window).find(caption) == std::string::npos) continue;
    t.handled = true;
    current_ = t.window;
    Report("window: " + DescribeWindow(current_));
    return Progress::Done;
  }
  return Progress::Waiting;
}

// A window a step claimed before, open still: the script goes on with it once it takes input
// again, that is once the modal box it showed has closed.
Driver::Progress Driver::Back(const std::string &caption) {
  for (const Tracked &t : tracked_) {
    if (!t.handled || !IsWindow(t.window) || !IsWindowEnabled(t.window) ||
        WindowText(t.window).find(caption) == std::string::npos)
      continue;
    current_ = t.window;
    Report("window: " + DescribeWindow(current_));
    return Progress::Done;
  }
  return Progress::Waiting;
}

Driver::Progress Driver::RunStep(const Step &step, std::string &error) {
  if (step.kind == StepKind::Expect) return Expect(step.text);
  if (step.kind == StepKind::Back) return Back(step.text);
  if (step.kind == StepKind::Allow) {
    allowed_.push_back(step.text);
    return Progress::Done;
  }
  if (step.kind == StepKind::Delete) {
    if (DeleteFileA(step.text.c_str())) return Progress::Done;
    error = "DeleteFile failed, error " + std::to_string(GetLastError());
    return Progress::Failed;
  }
  if (step.kind == StepKind::EndSession) {
    error = EndSession(child_.TopLevelWindows(), step.text == "cancelled");
    return error.empty() ? Progress::Done : Progress::Failed;
  }
  if (!current_ || !IsWindow(current_)) {
    error = current_ ? "the current window is gone" : "no window expected yet";
    return Progress::Failed;
  }
  switch (step.kind) {
    case StepKind::Wait:
      if (!ShowsText(current_, step.text)) return Progress::Waiting;
      Report("window: " + DescribeWindow(current_));
      break;
    case StepKind::State: {
      HWND control = FindControl(current_, step.controlId);
      if (!control || !InStates(control, step.states)) return Progress::Waiting;
      Report("window: " + DescribeWindow(current_));
      break;
    }
    case StepKind::Shot:
      error = options_.shotsDir.empty() ? "no --shots folder"
                                        : SaveWindowShot(current_, ShotPath(step.text));
      break;
    case StepKind::Press: {
      HWND button = FindButton(current_, step.text, error);
      if (button) error = Click(button);
      break;
    }
    case StepKind::Type: {
      HWND control = FindControl(current_, step.controlId);
      error = control ? SetControlText(control, step.text)
                      : "no control " + std::to_string(step.controlId);
      break;
    }
    case StepKind::Key:
      error = PressKey(current_, step.virtualKey);
      break;
    case StepKind::Close:
      if (!PostMessageA(current_, WM_CLOSE, 0, 0)) error = "WM_CLOSE not posted";
      break;
    default:
      break;
  }
  return error.empty() ? Progress::Done : Progress::Failed;
}

// After a failed step the rest of the script cannot apply; the current window is answered so that
// the program moves on, and every window from here on counts as unexpected.
void Driver::Fail(const std::string &why) {
  failed_ = true;
  Report("failed: " + steps_[next_].line + ": " + why);
  if (current_ && IsWindow(current_)) Answer(current_);
}

bool Driver::IsAllowed(HWND window) const {
  std::string caption = WindowText(window);
  for (const std::string &text : allowed_) {
    if (caption.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Driver::ShotPath(const std::string &name) const {
  return options_.shotsDir + "\\" + name + ".png";
}

// A window no step claimed, once it has stood a moment, is answered with its default button (or
// closed) so that a box nobody expected fails the run instead of hanging it.
void Driver::ReportUnexpected(DWORD now) {
  for (Tracked &t : tracked_) {
    if (t.handled || t.allowed || now - t.firstSeen < kSettleMs) continue;
    if (IsAllowed(t.window)) {
      t.allowed = true;
      continue;
    }
    if (!IsWindow(t.window)) continue;
    t.handled = true;
    ++unexpectedCount_;
    Report("unexpected: " + DescribeWindow(t.window));
    if (!options_.shotsDir.empty()) {
      SaveWindowShot(t.window, ShotPath("unexpected-" + std::to_string(unexpectedCount_)));
    }
    Answer(t.window);
  }
}

void Driver::ReportOpenWindows() {
  int count = 0;
  for (HWND window : child_.Windows()) {
    Report("open: " + DescribeWindow(window));
    if (!options_.shotsDir.empty())
      SaveWindowShot(window, ShotPath("timeout-" + std::to_string(++count)));
  }
}

int Driver::Run() {
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(options_.timeoutSeconds * 1000);
  bool timedOut = false;
  while (!child_.WaitExit(kPollMs)) {
    DWORD now = GetTickCount();
    if (now - start >= limit) {
      timedOut = true;
      break;
    }
    TrackWindows(now);
    RunScript();
    ReportUnexpected(now);
  }
  if (timedOut) {
    Report("timeout");
    ReportOpenWindows();
    child_.Terminate(kTimeoutExitCode);
  }
  if (!failed_ && next_ < steps_.size()) Fail(timedOut ? "the time ran out" : "the program ended");
  Report("exit-code: " + std::to_string(child_.ExitCode()));
  if (timedOut) return 2;
  return failed_ || unexpectedCount_ > 0 ? 1 : 0;
}

}  // namespace

int DriveProgram(ChildProcess &child, const std::vector<Step> &steps,
                 const LaunchOptions &options) {
  return Driver(child, steps, options).Run();
}
