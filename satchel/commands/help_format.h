// The layout of satchel's --help: the usage line first, then what the command does, the options
// in their groups and the notes, all within 80 columns as the help of GNU tools is, so that it
// reads in a terminal of the standard width and help2man can make the manual page from it.
#ifndef SATCHEL_HELP_FORMAT_H
#define SATCHEL_HELP_FORMAT_H

#include <CLI/CLI.hpp>
#include <string>

// Columns the help fills at most (a terminal of 80 keeps its last one free).
constexpr size_t kHelpWidth = 79;

// Paragraphs of text set again within width: lines that start at the margin run on into one
// paragraph up to an empty line; an indented line (an example, a command line) stays as written.
std::string Reflow(const std::string &text, size_t width);

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();
  std::string make_help(const CLI::App *app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_option(const CLI::Option *opt, bool isPositional) const override;
  std::string make_option_name(const CLI::Option *opt, bool isPositional) const override;
  std::string make_subcommand(const CLI::App *sub) const override;

 private:
  // "  NAME  description" with the description wrapped in the column after the names.
  std::string Entry(const std::string &name, const std::string &description) const;
};

#endif
