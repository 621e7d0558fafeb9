// The launcher's script: one command per line, run in order.
//   expect TEXT    wait for a new window whose caption contains TEXT (empty: any); it becomes
//   current back TEXT      make current again the claimed window whose caption contains TEXT and
//   that is
//                  still open, once it takes input again (the wizard once the box it showed is
//                  answered and closed); reported like `wait`
//   wait TEXT      wait until the current window's caption or a visible control's text contains
//   TEXT shot NAME      save the current window as SHOTS/NAME.png press TEXT     click the current
//   window's button whose text (without '&') is TEXT, or whose
//                  control id is TEXT when TEXT is a number
//   type ID TEXT   set the text of control ID of the current window (the control sends EN_CHANGE)
//   state ID WORDS wait until control ID of the current window is in every state WORDS names
//                  (enabled, disabled, visible, hidden), then report the window like `wait`: for
//                  states a program sets a moment after the window shows them (a timer's)
//   key NAME       press the key NAME (Enter, Escape) on the control of the current window that
//                  has the keyboard focus (the window itself when none of its controls has it):
//                  WM_KEYDOWN and WM_KEYUP are posted, so the program's own message loop, its
//                  dialog manager included, handles them as it handles a key a person presses
//   close          send WM_CLOSE to the current window
//   delete PATH    delete the file PATH (changes the world while a box waits: frees disk space
//                  before a Retry is pressed); fails when the file cannot be deleted
//   allow TEXT     from here on, leave windows whose caption contains TEXT alone (a progress window
//                  that may come and go faster than it can be expected)
//   endsession     end the Windows session as a shutdown does, for the program itself: every
//                  top-level window of its own process, hidden ones included, gets
//                  WM_QUERYENDSESSION and then WM_ENDSESSION (session_end.h); each is reported as
//                  `ended: JSON`. Fails when the program has no top-level window, or one refuses or
//                  does not answer in 30 s. The program is not ended afterwards, as the system
//                  would end it: the script goes on. `endsession cancelled` asks every window
//                  the same way, then sends WM_ENDSESSION (FALSE): a shutdown that was cancelled
// Blank lines and lines starting with '#' are skipped. TEXT is the rest of the line after one
// space.
//
// The windows are the visible top-level windows of the program, of the programs it starts, and
// those owned by their windows; a new one is one no `expect` has claimed yet. A new window that no
// step claims counts as unexpected once it has stood a second (unless allowed): it is reported,
// shot, and answered with its default button, else WM_CLOSE, so that the program goes on. A step
// that fails drops the rest of the script and answers the current window the same way.
#pragma once
#include <string>
#include <vector>

enum class StepKind {
  Expect,
  Back,
  Wait,
  Shot,
  Press,
  Type,
  Key,
  State,
  Close,
  Allow,
  Delete,
  EndSession
};

// The states a `state` step waits for, as the script names them.
enum class ControlState { Enabled, Disabled, Visible, Hidden };

struct Step {
  StepKind kind;
  std::string text;                  // the argument; for Type the text after the id
  int controlId = 0;                 // Type and State only
  unsigned virtualKey = 0;           // Key only
  std::vector<ControlState> states;  // State only, parsed from the words after the id
  std::string line;                  // the line as written, for messages
};

// Returns an empty string on success, otherwise the first line that is wrong and why.
std::string LoadScript(const std::string &path, std::vector<Step> &steps);
