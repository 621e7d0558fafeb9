/*
 * Turns a script file into a list of steps, checking each line before anything is run. LoadScript
 * strips and skips lines, and ParseStep looks the first word up in the tables below and checks the
 * argument that the command takes. The first bad line ends the loading with its number and text.
 */
#include "script.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace {

struct Command {
  const char *word;
  StepKind kind;
};
// Words must match whole and in the same case; a step kind without an entry here cannot be written
// in a script.
const Command kCommands[] = {
    {"expect", StepKind::Expect},
    {"wait", StepKind::Wait},
    {"shot", StepKind::Shot},
    {"press", StepKind::Press},
    {"type", StepKind::Type},
    {"key", StepKind::Key},
    {"close", StepKind::Close},
    {"allow", StepKind::Allow},
    {"delete", StepKind::Delete},
    {"endsession", StepKind::EndSession},
    {"state", StepKind::State},
    {"back", StepKind::Back},
};

struct KeyName {
  const char *name;
  unsigned virtualKey;
};
const KeyName kKeyNames[] = {{"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}};

struct StateWord {
  const char *word;
  ControlState state;
};
const StateWord kStateWords[] = {{"enabled", ControlState::Enabled},
                                 {"disabled", ControlState::Disabled},
                                 {"visible", ControlState::Visible},
                                 {"hidden", ControlState::Hidden}};

// Parses one non-blank line; returns an empty string or what is wrong with it.
std::string ParseStep(const std::string &line, Step &step) {
  // Without a space, find gives npos and substr takes the whole line as the command word.
  size_t space = line.find(' ');
  std::string word = line.substr(0, space);
  std::string text = space == std::string::npos ? "" : line.substr(space + 1);
  const Command *found = nullptr;
  for (const Command &command : kCommands) {
    if (word == command.word) found = &command;
  }
  if (!found) return "unknown command";
  step.kind = found->kind;
  step.text = text;
  step.line = line;
  if (step.kind == StepKind::Shot && text.empty()) return "shot needs a name";
  if (step.kind == StepKind::Press && text.empty()) return "press needs a button";
  if (step.kind == StepKind::Delete && text.empty()) return "delete needs a path";
  if (step.kind == StepKind::Close && !text.empty()) return word + " takes no argument";
  if (step.kind == StepKind::EndSession && !text.empty() && text != "cancelled") {
    return word + " takes no argument but cancelled";
  }
  if (step.kind == StepKind::Key) {
    for (const KeyName &key : kKeyNames) {
      if (text == key.name) step.virtualKey = key.virtualKey;
    }
    // 0 is the default of a fresh step, so it shows that no name matched.
    if (!step.virtualKey) return "unknown key '" + text + "'";
  }
  if (step.kind == StepKind::Type || step.kind == StepKind::State) {
    char *end = nullptr;
    step.controlId = static_cast<int>(std::strtol(text.c_str(), &end, 10));
    // For "type 12 Hello" the text is "12 Hello": the number stops at the space, the id is 12 and
    // the text becomes "Hello". "12x" is refused.
    if (end == text.c_str() || (*end && *end != ' ')) return word + " needs a control id";
    step.text = *end ? std::string(end + 1) : "";
  }
  if (step.kind == StepKind::State) {
    size_t at = 0;
    // The added space closes the last word. "enabled visible" gives two rounds and then an empty
    // rest; no words at all, or a doubled space, give an empty word, which is refused as unknown.
    for (std::string rest = step.text + " "; (at = rest.find(' ')) != std::string::npos;
         rest.erase(0, at + 1)) {
      std::string word = rest.substr(0, at);
      const StateWord *state = nullptr;
      for (const StateWord &known : kStateWords) {
        if (word == known.word) state = &known;
      }
      if (!state) return "unknown state '" + word + "'";
      step.states.push_back(state->state);
    }
  }
  return "";
}

}  // namespace

std::string LoadScript(const std::string &path, std::vector<Step> &steps) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read script " + path;
  std::string line;
  // Skipped lines are counted too, so the number matches the line in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    // Binary mode keeps the '\r' of Windows line ends, which would otherwise stick to the command
    // or its text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Step step;
    std::string error = ParseStep(line, step);
    if (!error.empty()) return "script line " + std::to_string(number) + ": " + error + ": " + line;
    steps.push_back(step);
  }
  return "";
}
