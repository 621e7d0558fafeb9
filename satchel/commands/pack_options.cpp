/*
 * Describes the options of satchel pack as one constant table and supplies the helpers that look a
 * key up, spell it as a command-line option, resolve file names and combine the two sources of
 * values. Values travel in PackValues maps under the same keys as the table rows: MergeValues lays
 * the command line over the manifest, and Path or Paths then resolve relative names against the
 * folder that each value carries. The helpers keep no state of their own. No value is checked
 * here; ranges and limits in the table are help text only.
 */
#include "pack_options.h"

#include <cstring>

#include "package_format.h"

namespace {
// Headings of the option groups in the help. Rows of one group share the constant, so a heading is
// reworded in one place.
const char kOutput[] = "Output and input";
const char kPayload[] = "Payload";
const char kTexts[] = "Texts (at most 65535 bytes)";
const char kPassword[] = "Password";
const char kSideFiles[] =
    "Side files (stored SZDD-compressed when smaller; at most 65535 bytes stored)";
const char kOptions[] = "Options (numbers 0..255)";
const char kResources[] = "The package file's icon, version details and elevation";
const char kUninstall[] = "Uninstall entry and shortcuts (docs/uninstall.md)";
}  // namespace

// Rows are filled by position: key, flags, kind, tag, type, help, group. Keys must be unique,
// since FindPackOption stops at the first match. Other code asks for values by the same literal
// keys, for example "target_folder" in AddUninstall; a key renamed only here would be seen there
// as not given, without an error. A tag of 0 means that the option has no settings record of its
// own: title carries kTagTitle, while product_name, also a text, carries 0.
const PackOptionSpec kPackOptions[] = {
    {"output", "-o,--output", OptionKind::kPath, 0, "FILE",
     "Package to write (replaced only when complete)", kOutput},
    {"stub", "--stub", OptionKind::kFile, 0, "FILE",
     "Stub to start from (default: satchel-stub.exe beside satchel, else in "
     "../share/satchel)",
     kOutput},
    {"quiet", "-q,--quiet", OptionKind::kFlag, 0, "", "No progress and no summary; warnings stay",
     kOutput},
    {"verbose", "-v,--verbose", OptionKind::kFlag, 0, "",
     "List each file stored (segment, size, stored name) after the summary", kOutput},

    {"payload", "", OptionKind::kList, 0, "PAYLOAD",
     "Files and folders to pack; a folder gives the files below it", kPayload},
    {"compression", "--compression", OptionKind::kWord, 0, "mszip|lzx[:N]|none",
     "How the cabinets are compressed (default mszip); lzx:N: LZX with a window of 2^N bytes, "
     "N 15..21 (default 21)",
     kPayload},
    {"segment_size", "--segment-size", OptionKind::kWord, 0, "SIZE",
     "Largest cabinet, e.g. 8MiB (KiB, MiB, GiB or bytes); default one cabinet", kPayload},

    {"code_page", "--code-page", OptionKind::kWord, 0, "N",
     "ANSI code page of the systems the package is for (texts, names, password): 1252 "
     "(default), 874, 932, 936, 949, 950, 1250..1258",
     kTexts},
    {"title", "--title", OptionKind::kText, kTagTitle, "TEXT",
     "Product title: window captions, summary", kTexts},
    {"start_question", "--start-question", OptionKind::kText, kTagStartQuestion, "TEXT",
     "Yes/no question asked first; No ends the run", kTexts},
    {"info_text", "--info-text", OptionKind::kText, kTagInfoText, "TEXT",
     "Information page text; adds the page (even if empty)", kTexts},
    {"target_folder", "--target-folder", OptionKind::kText, kTagTargetFolder, "TEXT",
     "Folder to extract into, %6% = temporary folder...; adds the destination page", kTexts},
    {"run_command", "--run-command", OptionKind::kText, kTagRunCommand, "TEXT",
     "Program or document started after extraction", kTexts},
    {"run_arguments", "--run-arguments", OptionKind::kText, kTagRunArguments, "TEXT",
     "Arguments for --run-command", kTexts},
    {"summary_detail1", "--summary-detail1", OptionKind::kText, kTagSummaryDetail1, "TEXT",
     "Summary detail 1; adds the welcome page", kTexts},
    {"summary_detail2", "--summary-detail2", OptionKind::kText, kTagSummaryDetail2, "TEXT",
     "Summary detail 2; adds the welcome page", kTexts},
    {"summary_detail3", "--summary-detail3", OptionKind::kText, kTagSummaryDetail3, "TEXT",
     "Summary detail 3; adds the welcome page", kTexts},
    {"summary_detail4", "--summary-detail4", OptionKind::kText, kTagSummaryDetail4, "TEXT",
     "Summary detail 4; adds the welcome page", kTexts},
    {"summary_detail5", "--summary-detail5", OptionKind::kText, kTagSummaryDetail5, "TEXT",
     "Summary detail 5; adds the welcome page", kTexts},
    {"summary_detail6", "--summary-detail6", OptionKind::kText, kTagSummaryDetail6, "TEXT",
     "Summary detail 6; adds the welcome page", kTexts},

    {"password", "--password", OptionKind::kText, 0, "TEXT",
     "Ask for this password (1..127 bytes); visible to other users in the process list: "
     "prefer --password-file",
     kPassword},
    {"password_file", "--password-file", OptionKind::kFile, 0, "FILE",
     "Take the password from the first line of this file", kPassword},
    {"password_digest", "--password-digest", OptionKind::kText, 0, "HEX",
     "Store this PasswordDigest text as given; segments not enciphered (testing)", kPassword},

    {"language_file", "--language-file", OptionKind::kFile, kTagLanguageFile, "FILE",
     "INI file replacing the stub's built-in texts", kSideFiles},
    {"welcome_text", "--welcome-text", OptionKind::kFile, kTagWelcomeText, "FILE",
     "Welcome page text, plain or {\\rtf1; adds the page", kSideFiles},
    {"extension_library", "--extension-library", OptionKind::kFile, kTagExtensionLibrary, "FILE",
     "Extension DLL (see --extension-hooks)", kSideFiles},

    {"keep_folders", "--keep-folders", OptionKind::kFlag, 0, "",
     "Keep the payload's folders when extracting", kOptions},
    {"no_welcome", "--no-welcome", OptionKind::kFlag, 0, "", "Leave out the welcome page",
     kOptions},
    {"option_flags", "--option-flags", OptionKind::kNumber, 0, "N",
     "OptionFlags byte: 1 keep folders, 2 no welcome page", kOptions},
    {"run_show_mode", "--run-show-mode", OptionKind::kNumber, kTagRunShowMode, "N",
     "Follow-up window: 0 shown, 1 minimised, 2 maximised, 3 as started", kOptions},
    {"version_number", "--version-number", OptionKind::kNumber, kTagVersionNumber, "N",
     "Version in the summary as tens.units: 12 = 1.2", kOptions},
    {"summary_choice", "--summary-choice", OptionKind::kNumber, kTagSummaryChoice, "N",
     "0 shows the stub's fixed summary note, others hide it", kOptions},
    {"extension_hooks", "--extension-hooks", OptionKind::kWord, 0, "LIST",
     "Hooks to call: start,file,end or a mask (1, 2, 4)", kOptions},

    {"icon", "--icon", OptionKind::kFile, 0, "FILE",
     "The package's icon: every image of this .ico (at most 256x256, 4 MiB)", kResources},
    {"product_name", "--product-name", OptionKind::kText, 0, "TEXT",
     "Version details' product name (default: the title)", kResources},
    {"product_version", "--product-version", OptionKind::kText, 0, "VERSION",
     "Product version, 1.2.3.4 or starting so (default: --file-version or the version number)",
     kResources},
    {"file_version", "--file-version", OptionKind::kText, 0, "VERSION",
     "File version, likewise (default: the product version)", kResources},
    {"company", "--company", OptionKind::kText, 0, "TEXT", "Company name", kResources},
    {"description", "--description", OptionKind::kText, 0, "TEXT",
     "File description, shown by the elevation prompt (default: the product name)", kResources},
    {"copyright", "--copyright", OptionKind::kText, 0, "TEXT", "Legal copyright", kResources},
    {"execution_level", "--execution-level", OptionKind::kWord, 0, "LEVEL",
     "Rights asked for at start: as-invoker, highest-available, require-administrator (default "
     "for a target under %1% to %5%, else as-invoker)",
     kResources},

    {"uninstall", "--uninstall", OptionKind::kFlag, 0, "",
     "Add satchel-uninstall.exe: an entry in Apps, shortcuts, removal of the installed files",
     kUninstall},
    {"shortcut", "--shortcut", OptionKind::kShortcuts, 0, "NAME=FILE[,ARGS]",
     "A Start-menu shortcut to an installed file (repeatable)", kUninstall},
    {"desktop_shortcut", "--desktop-shortcut", OptionKind::kShortcuts, 0, "NAME=FILE[,ARGS]",
     "A desktop shortcut to an installed file (repeatable)", kUninstall},
    {"publisher", "--publisher", OptionKind::kText, 0, "TEXT",
     "Publisher shown in Apps (default: --company)", kUninstall},
    {"app_id", "--app-id", OptionKind::kText, 0, "ID",
     "Name of the uninstall entry's key: letters, digits, . _ - + { } (default: from the title)",
     kUninstall},
};
// Computed beside the table because the header declares the array without a size, so sizeof cannot
// be used on it elsewhere.
const size_t kPackOptionCount = sizeof kPackOptions / sizeof kPackOptions[0];

// Compares whole keys by content, case included: "target_folder" is found, "target-folder" and
// "Target_Folder" are not.
const PackOptionSpec *FindPackOption(const std::string &key) {
  // The loop variable must stay a reference: its address is returned and has to point into the
  // table, which lives as long as the program, not at a copy that ends with the loop.
  for (const PackOptionSpec &spec : kPackOptions)
    if (key == spec.key) return &spec;
  return nullptr;
}

// Works on the spelling alone and never looks at the table, so it answers for any key, even for
// payload, which has no such option on the command line.
std::string LongOptionName(const std::string &key) {
  std::string name = "--" + key;
  // The two leading hyphens pass through unchanged; "run_show_mode" ends as "--run-show-mode".
  for (char &c : name)
    if (c == '_') c = '-';
  return name;
}

std::filesystem::path OptionValue::Path() const {
  // The text is read as UTF-8 on every platform; building the path straight from the string would
  // use the system's narrow encoding on Windows.
  std::filesystem::path path = std::filesystem::u8path(text);
  // With base /work/setup, "out/app.exe" gives /work/setup/out/app.exe, while an absolute path is
  // left alone. With an empty base a relative path stays relative and so follows the current
  // folder. On Windows "\x" without a drive also counts as relative, and the join then takes only
  // the drive from base.
  return path.is_relative() && !base.empty() ? base / path : path;
}

// Applies the rule of Path to each item and keeps the order of the list; an empty list gives an
// empty result. One base serves all items, which holds because a list comes whole from one source.
std::vector<std::filesystem::path> OptionValue::Paths() const {
  std::vector<std::filesystem::path> paths;
  for (const std::string &item : list) {
    std::filesystem::path path = std::filesystem::u8path(item);
    paths.push_back(path.is_relative() && !base.empty() ? base / path : path);
  }
  return paths;
}

PackValues MergeValues(const PackValues &manifest, const PackValues &commandLine) {
  // Works on a copy, so both inputs stay as they were. Entries of the manifest that are not given
  // are copied too, so readers of the result must still test given.
  PackValues merged = manifest;
  // An entry can be present without being given; skipping it keeps an option that was not used
  // from wiping out the manifest's value. A given value replaces the whole entry, including base,
  // origin and line, so a path typed on the command line is not resolved against the manifest's
  // folder.
  for (const auto &[key, value] : commandLine)
    if (value.given) merged[key] = value;
  return merged;
}
