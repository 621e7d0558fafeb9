#include "help_format.h"

#include <sstream>
#include <vector>

namespace {
// Column where option descriptions start.
constexpr size_t kNameColumn = 28;

// The words of text, broken into lines of at most width columns; the first line starts after
// first columns already used, every later one after indent spaces. A word longer than a line
// gets a line of its own.
std::string WrapWords(const std::string &text, size_t width, size_t first, size_t indent) {
  std::istringstream words(text);
  std::string word, out;
  size_t column = first;
  bool lineEmpty = true;
  while (words >> word) {
    if (!lineEmpty && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) out += ' ', column++;
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  return out;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs of empty lines become one, and the text ends with a single line end.
std::string OneEmptyLineAtMost(const std::string &text) {
  std::string out;
  bool lastEmpty = true;  // no empty line at the start either
  for (const std::string &line : Lines(text)) {
    bool empty = line.find_first_not_of(' ') == std::string::npos;
    if (empty && lastEmpty) continue;
    out += empty ? "\n" : line + "\n";
    lastEmpty = empty;
  }
  while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n')
    out.pop_back();
  return out;
}
}  // namespace

std::string Reflow(const std::string &text, size_t width) {
  std::string out, paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) out += WrapWords(paragraph, width, 0, 0) + "\n";
    paragraph.clear();
  };
  for (const std::string &line : Lines(text)) {
    if (line.empty()) {
      flush();
      out += "\n";
    } else if (line[0] == ' ') {
      flush();
      out += line + "\n";
    } else {
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  flush();
  return out;
}

HelpFormatter::HelpFormatter() {
  label("SUBCOMMAND", "COMMAND");
  label("Positionals", "Arguments");
  column_width(kNameColumn);
}

std::string HelpFormatter::make_help(const CLI::App *app, std::string name,
                                     CLI::AppFormatMode mode) const {
  if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
  std::string out = make_usage(app, name);
  out += Reflow(app->get_description(), kHelpWidth) + "\n";
  out += make_positionals(app) + "\n";
  out += make_groups(app, mode) + "\n";
  out += make_subcommands(app, mode) + "\n";
  out += Reflow(app->get_footer(), kHelpWidth);
  return OneEmptyLineAtMost(out);
}

std::string HelpFormatter::make_option(const CLI::Option *opt, bool isPositional) const {
  return Entry(make_option_name(opt, isPositional) + make_option_opts(opt), make_option_desc(opt));
}

std::string HelpFormatter::make_option_name(const CLI::Option *opt, bool isPositional) const {
  // "-o, --output" as GNU tools show it, not "-o,--output".
  std::string names = CLI::Formatter::make_option_name(opt, isPositional), out;
  for (char c : names) out += c == ',' ? std::string(", ") : std::string(1, c);
  return out;
}

std::string HelpFormatter::make_subcommand(const CLI::App *sub) const {
  return Entry(sub->get_display_name(), sub->get_description());
}

std::string HelpFormatter::Entry(const std::string &name, const std::string &description) const {
  std::string out = "  " + name;
  if (description.empty()) return out + "\n";
  if (out.size() + 2 > kNameColumn)
    out += "\n" + std::string(kNameColumn, ' ');
  else
    out += std::string(kNameColumn - out.size(), ' ');
  return out + WrapWords(description, kHelpWidth, kNameColumn, kNameColumn) + "\n";
}
