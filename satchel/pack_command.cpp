/*
 * Turns the options of the pack subcommand into settings records and writes them with a stub's
 * image as a new package. The constructor binds most options from tables, and each row carries an
 * option's name and record tag through to the Add methods, which run after parsing. Run gathers
 * the records first, then finds and reads the stub, and replaces the output last, so an option
 * refused here leaves an existing output as it was. Records are indexed by tag, so a second write
 * to a tag replaces the data or value of the first.
 */
#include "pack_command.h"

#include <fmt/format.h>

#include "file_io.h"
#include "option_values.h"
#include "package_format.h"
#include "package_writer.h"
#include "password_digest.h"
#include "satchel_error.h"
#include "stub_image.h"

namespace {
// One row describes one option: the name is used for parsing and again in messages, and the tag
// says which record the value goes to.
struct OptionInfo {
  const char *name;
  uint8_t tag;
  const char *help;
};

// A new text option needs only a row here, since the constructor and AddTexts both go by the
// table. Which table a row stands in decides how its value is used: as text here, as a path in
// kSideFileOptions, as a number in kNumberOptions.
const OptionInfo kTextOptions[] = {
    {"--title", kTagTitle, "Product title: window captions, summary"},
    {"--start-question", kTagStartQuestion, "Yes/no question asked first; No ends the run"},
    {"--info-text", kTagInfoText, "Information page text; adds the page (even if empty)"},
    {"--target-folder", kTagTargetFolder,
     "Folder to extract into, %6% = temporary folder...; adds the destination page"},
    {"--run-command", kTagRunCommand, "Program or document started after extraction"},
    {"--run-arguments", kTagRunArguments, "Arguments for --run-command"},
    {"--summary-detail1", kTagSummaryDetail1, "Summary detail 1; adds the welcome page"},
    {"--summary-detail2", kTagSummaryDetail2, "Summary detail 2; adds the welcome page"},
    {"--summary-detail3", kTagSummaryDetail3, "Summary detail 3; adds the welcome page"},
    {"--summary-detail4", kTagSummaryDetail4, "Summary detail 4; adds the welcome page"},
    {"--summary-detail5", kTagSummaryDetail5, "Summary detail 5; adds the welcome page"},
    {"--summary-detail6", kTagSummaryDetail6, "Summary detail 6; adds the welcome page"},
};

const OptionInfo kSideFileOptions[] = {
    {"--language-file", kTagLanguageFile, "INI file replacing the stub's built-in texts"},
    {"--welcome-text", kTagWelcomeText, "Welcome page text, plain or {\\rtf1; adds the page"},
    {"--extension-library", kTagExtensionLibrary, "Extension DLL (see --extension-hooks)"},
};

const OptionInfo kNumberOptions[] = {
    {"--run-show-mode", kTagRunShowMode,
     "Follow-up window: 0 shown, 1 minimised, 2 maximised, 3 as started"},
    {"--version-number", kTagVersionNumber, "Version in the summary as tens.units: 12 = 1.2"},
    {"--summary-choice", kTagSummaryChoice, "0 shows the stub's fixed summary note, others hide it"},
};

const char kPackFooter[] =
    "A package is the stub's PE image followed by the settings given here and the cabinet\n"
    "segments with the files (this version writes no segments yet). Texts are stored as the\n"
    "bytes given; the stub shows them in the ANSI code page of the Windows it runs on.\n"
    "Texts and side files hold at most 65535 bytes each. Side files go in as they are: plain,\n"
    "or compressed by Microsoft's COMPRESS (SZDD), which the stub expands.\n"
    "Numbers are 0..255, decimal (leading zeros are not octal) or 0x-hexadecimal.\n"
    "Without --run-show-mode the follow-up program gets the show command the package was\n"
    "started with, which for an ordinary start (1) means minimised: give --run-show-mode 0\n"
    "to show it normally.\n"
    "Target-folder variables: %1% Program Files, %2% Common Files, %3% Windows folder,\n"
    "%4% system folder, %5% Windows\\ShellNew, %6% temporary folder.\n"
    "\n"
    "Example:\n"
    "  satchel pack -o setup.exe --title \"Demo 1.2\" --version-number 12 \\\n"
    "      --target-folder '%6%\\Demo' --run-command setup.exe --run-show-mode 0\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be read or written, 2 an option or input refused.";

// Largest password the stub's password field takes.
constexpr size_t kMaxPasswordLength = 127;

// The KeepFolders record matters by its presence alone; "1" keeps it readable in a dump.
const char kKeepFoldersText[] = "1";

// Copies the bytes without a terminating zero: "1" gives one byte and an empty text gives none.
std::vector<uint8_t> BytesOf(const std::string &text) { return {text.begin(), text.end()}; }

// Indexing creates the record even when data is empty, which is how an empty --info-text still
// leaves a record.
void AddData(SettingsRecords &records, uint8_t tag, std::vector<uint8_t> data) {
  records[tag].data = std::move(data);
}

void AddByte(SettingsRecords &records, uint8_t tag, uint8_t value) { records[tag].value = value; }
}  // namespace

// The parser keeps references to this object's members and to entries of its vectors, so the
// object must not be moved or copied between construction and parsing.
PackCommand::PackCommand(CLI::App &app) {
  command_ = app.add_subcommand("pack", "Build a package from a stub and the settings given as options");
  command_->footer(kPackFooter);

  command_->add_option("-o,--output", output_, "Package to write (replaced only when complete)")
      ->required()
      ->type_name("FILE");
  command_->add_option("--stub", stub_, "Stub to start from (default: satchel-stub.exe beside satchel)")
      ->type_name("FILE");

  // Turns each row of a table into a Bound entry and an option that writes to it. The table is
  // taken by reference so that it stays an array whose length std::size can tell.
  auto bind = [this](std::vector<Bound> &into, const auto &table, const char *type,
                     const char *group) {
    into.reserve(std::size(table));  // the options keep pointers into these entries
    for (const OptionInfo &info : table) {
      // The entry goes into the vector before its option is made, because the option needs the
      // final address of value.
      into.push_back(Bound{info.name, info.tag, {}, nullptr});
      // Numbers are received as text too; AddNumbers converts them with ParseByteValue, so the
      // parser's own number rules do not apply.
      into.back().option =
          command_->add_option(info.name, into.back().value, info.help)->type_name(type)->group(group);
    }
  };
  bind(texts_, kTextOptions, "TEXT", "Texts (at most 65535 bytes)");
  passwordOption_ = command_->add_option("--password", password_,
                                         "Ask for this password (1..127 bytes, case matters)")
                        ->type_name("TEXT")
                        ->group("Password");
  passwordDigestOption_ =
      command_->add_option("--password-digest", passwordDigest_,
                           "Store this PasswordDigest text as given (testing)")
          ->type_name("HEX")
          ->group("Password");
  bind(sideFiles_, kSideFileOptions, "FILE", "Side files (at most 65535 bytes)");
  const char *options = "Options (numbers 0..255)";
  command_->add_flag("--keep-folders", keepFolders_, "Keep the cabinets' folder paths")->group(options);
  command_->add_flag("--no-welcome", noWelcome_, "Leave out the welcome page")->group(options);
  // The option itself is kept because its count tells an absent --option-flags from one given as
  // 0.
  optionFlagsOption_ = command_->add_option("--option-flags", optionFlags_,
                                            "OptionFlags byte: 1 keep folders, 2 no welcome page")
                           ->type_name("N")
                           ->group(options);
  bind(numbers_, kNumberOptions, "N", options);
  hooksOption_ = command_->add_option("--extension-hooks", hooks_,
                                      "Hooks to call: start,file,end or a mask (1, 2, 4)")
                     ->type_name("LIST")
                     ->group(options);
}

void PackCommand::AddTexts(SettingsRecords &records) const {
  for (const Bound &text : texts_) {
    // An option left out gives no record, while one given with an empty text gives an empty
    // record.
    if (!text.given()) continue;
    // The limit is in bytes, not characters, so text outside ASCII reaches it sooner in UTF-8.
    if (text.value.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput, fmt::format("{}: the text has {} bytes; at most {} fit",
                                                    text.name, text.value.size(), kMaxRecordData));
    AddData(records, text.tag, BytesOf(text.value));
  }
  // --keep-folders acts twice: it adds this record, and AddNumbers sets the matching bit in
  // OptionFlags. A change to the switch has to cover both.
  if (keepFolders_) AddData(records, kTagKeepFolders, BytesOf(kKeepFoldersText));
}

void PackCommand::AddSideFiles(SettingsRecords &records) const {
  // Side files go in as they are: the stub expands SZDD data (Microsoft's COMPRESS) itself and
  // takes anything else unchanged.
  for (const Bound &file : sideFiles_) {
    if (!file.given()) continue;
    // Side files have the same size limit as texts, and the label passed along names the option
    // the file came from.
    AddData(records, file.tag,
            ReadWholeFile(file.value, fmt::format("{}: the file", file.name), kMaxRecordData));
  }
}

void PackCommand::AddNumbers(SettingsRecords &records) const {
  for (const Bound &number : numbers_)
    if (number.given()) AddByte(records, number.tag, ParseByteValue(number.name, number.value));

  // The record is written when at least one of the three options is given, so --option-flags 0
  // still produces one and leaving out all three does not.
  if (optionFlagsOption_->count() > 0 || keepFolders_ || noWelcome_) {
    // The switches add their bits to the number given: --option-flags 1 with --no-welcome gives 3.
    // They cannot clear a bit that the number sets.
    uint8_t flags = optionFlagsOption_->count() > 0 ? ParseByteValue("--option-flags", optionFlags_) : 0;
    if (keepFolders_) flags |= kOptionKeepFolders;
    if (noWelcome_) flags |= kOptionNoWelcome;
    AddByte(records, kTagOptionFlags, flags);
  }
  if (hooksOption_->count() > 0) {
    AddByte(records, kTagExtensionHooks, ParseHookMask("--extension-hooks", hooks_));
    // The options are searched instead of the records because BuildRecords adds the side files
    // only after the numbers. A missing library brings a warning on standard error, and the
    // package is still built.
    bool library = false;
    for (const Bound &file : sideFiles_) library |= file.tag == kTagExtensionLibrary && file.given();
    if (!library)
      fmt::print(stderr,
                 "satchel: warning: --extension-hooks without --extension-library: the package "
                 "will stop at start-up with message 48\n");
  }
}

void PackCommand::AddPassword(SettingsRecords &records) const {
  // Both options fill the same record, so accepting both would silently let the later one win.
  if (passwordOption_->count() > 0 && passwordDigestOption_->count() > 0)
    throw SatchelError(kExitBadInput, "--password and --password-digest cannot both be given");
  if (passwordOption_->count() > 0) {
    if (password_.empty())
      throw SatchelError(kExitBadInput,
                         "--password: the password is empty; leave the option out for a package "
                         "without one");
    // The size is counted in bytes, so a password with characters outside ASCII may be refused
    // with fewer than 127 of them.
    if (password_.size() > kMaxPasswordLength)
      throw SatchelError(kExitBadInput,
                         fmt::format("--password: the password has {} bytes; the stub's password "
                                     "field takes at most {}",
                                     password_.size(), kMaxPasswordLength));
    // The record holds the digest as hexadecimal text and not the password. Zeros fill it up to
    // eight digits: 0x1A2B is stored as 00001A2B.
    AddData(records, kTagPasswordDigest,
            BytesOf(fmt::format("{:08X}", PasswordDigestOf(password_.c_str()))));
  }
  // Only the length is checked here; a text that is empty or not hexadecimal is stored as it
  // stands.
  if (passwordDigestOption_->count() > 0) {
    if (passwordDigest_.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput, "--password-digest: the text is longer than 65535 bytes");
    AddData(records, kTagPasswordDigest, BytesOf(passwordDigest_));
  }
}

// The order decides which refusal is reported when several options are wrong. Side files come
// last, so none is read until the texts, password and numbers have been accepted.
SettingsRecords PackCommand::BuildRecords() const {
  SettingsRecords records;
  AddTexts(records);
  AddPassword(records);
  AddNumbers(records);
  AddSideFiles(records);
  return records;
}

int PackCommand::Run() {
  PackageParts parts;
  // Building the records first reports a wrong option before any stub is looked for.
  parts.records = BuildRecords();

  std::filesystem::path stub = stub_.empty() ? DefaultStubPath() : std::filesystem::path(stub_);
  if (stub.empty())
    throw SatchelError(kExitIoError,
                       fmt::format("cannot tell where satchel runs from to find {}; give the stub "
                                   "with --stub",
                                   kStubFileName));
  // With an error code, exists returns false on a failure instead of throwing, so a place that
  // cannot be examined is reported as a missing stub. A path given with --stub skips this test and
  // goes straight to ReadStubImage.
  std::error_code ec;
  if (stub_.empty() && !std::filesystem::exists(stub, ec))
    throw SatchelError(kExitIoError, fmt::format("the stub {} does not exist; build it, or give a "
                                                 "stub with --stub",
                                                 Quoted(stub)));
  parts.image = ReadStubImage(stub);

  // The records and the stub's image are in memory by now, so writing does not depend on the input
  // files any more. parts.segments is never filled here, so the summary below reports 0 segments.
  ReplaceFileWith(output_, [&](std::ostream &out) { WritePackage(out, parts); });
  fmt::print("satchel: wrote {}: {} settings record{}, {} segment{}\n", Quoted(output_),
             parts.records.size(), parts.records.size() == 1 ? "" : "s", parts.segments.size(),
             parts.segments.size() == 1 ? "" : "s");
  return kExitOk;
}
