#include "pack_command.h"

#include <fmt/format.h>

#include <algorithm>

#include "cabinet/cabinet_plan.h"
#include "image/package_resources.h"
#include "image/resource_section.h"
#include "image/stub_image.h"
#include "manifest.h"
#include "option_values.h"
#include "pack_checks.h"
#include "pack_uninstall.h"
#include "package/package_writer.h"
#include "package/payload_files.h"
#include "package/side_file_store.h"
#include "package_format.h"
#include "password_digest.h"
#include "package/settings_records.h"
#include "platform/code_page.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "platform/satchel_error.h"
#include "platform/utf16_text.h"
#include "platform/windows_names.h"

namespace {
const char kPackFooter[] =
    "A package is the stub's PE image followed by the settings given here and the cabinet\n"
    "segments with the files. A folder argument contributes the files below it, named relative\n"
    "to it (a file argument its base name); names are stored in the code page, sorted, with each\n"
    "file's modification time (local time: TZ=UTC gives the same package on every machine)\n"
    "and its read-only bit. Empty folders cannot be stored.\n"
    "\n"
    "Texts, names and the password are converted from UTF-8 into the package's code page\n"
    "(--code-page, default 1252), the ANSI code page the stub shows them in; a character it\n"
    "lacks is refused. Texts that are not UTF-8 are stored as given, and hold at most 65535\n"
    "bytes. Side files are stored compressed in\n"
    "Microsoft's COMPRESS format (SZDD), which the stub expands, when that is smaller, else as\n"
    "given (an SZDD file too); the stored form holds at most 65535 bytes.\n"
    "\n"
    "Numbers are 0..255, decimal (leading zeros are not octal) or 0x-hexadecimal.\n"
    "Without --run-show-mode the follow-up program gets the show command the package was\n"
    "started with, which for an ordinary start (1) means minimised: give --run-show-mode 0\n"
    "to show it normally.\n"
    "\n"
    "Target-folder variables: %1% Program Files, %2% Common Files, %3% Windows folder,\n"
    "%4% system folder, %5% Windows\\ShellNew, %6% temporary folder, %7% the user's own\n"
    "programs folder (%LOCALAPPDATA%\\Programs, for a per-user install).\n"
    "\n"
    "A manifest (--manifest FILE, TOML) takes the long option names with _ for - as keys\n"
    "(target_folder = '%6%\\Demo', payload = [\"files\"]); the command line overrides it.\n"
    "\n"
    "The package gets the version details given, its product name and description taken from\n"
    "--title and its version from --version-number (12 = 1.2) where not given; without any of\n"
    "these it has none. Version texts are UTF-8. The execution level is what Windows asks for\n"
    "when the package starts: as-invoker runs it with the user's own rights, right for\n"
    "packages that install per user or into the temporary folder; require-administrator\n"
    "shows the elevation prompt, and is needed when the package writes to Program Files, the\n"
    "Windows folder or HKLM; highest-available asks an administrator to elevate but lets a\n"
    "standard user run it with their own rights, for packages that can also install per user.\n"
    "Default: require-administrator for a target folder under %1% to %5%, else as-invoker.\n"
    "\n"
    "--uninstall adds satchel-uninstall.exe and the list of the installed files: run as the\n"
    "follow-up command, it registers the program in Apps (HKLM when the package runs\n"
    "elevated, else HKCU) with the --shortcut and --desktop-shortcut shortcuts, then runs\n"
    "--run-command; from Apps it removes exactly the files that are as installed\n"
    "(docs/uninstall.md).\n"
    "\n"
    "Refused before anything is written: a target folder with a % that is no variable\n"
    "(%LOCALAPPDATA%) or without a drive, share or variable. Warned: a run command not among\n"
    "the files, files with no target folder and no run command (deleted at the end), a\n"
    "machine-wide target with as-invoker, a language file not in Windows-1252.\n"
    "\n"
    "Example:\n"
    "  satchel pack -o setup.exe --title \"Demo 1.2\" --version-number 12 \\\n"
    "      --target-folder '%6%\\Demo' --run-command setup.exe --run-show-mode 0 \\\n"
    "      files/\n"
    "\n"
    "Exit codes: 0 written, 1 a file could not be read or written, 2 an option or input refused,\n"
    "5 the package would not install a file as it was read (satchel's own fault; nothing is\n"
    "written: every cabinet is expanded again and each file compared with its input).";

// Largest password the stub's password field takes.
constexpr size_t kMaxPasswordLength = 127;

// The KeepFolders record matters by its presence alone; "1" keeps it readable in a dump.
const char kKeepFoldersText[] = "1";

// The stub maps each segment file whole into its 32-bit address space, to decipher it and to
// read its file table; a view much larger than this may find no room there.
constexpr uint64_t kLargeSegment = 512ull << 20;

// Threads that compress at once; more rarely pays, since reading the files then dominates.
constexpr unsigned kMaxThreads = 8;

// Copies the characters alone; no terminating zero is added, so a record's length is the text's
// length.
std::vector<uint8_t> BytesOf(const std::string &text) { return {text.begin(), text.end()}; }

// The values of one pack run, asked by manifest key.
class Settings {
 public:
  // Keeps a reference to the map, so the map must outlive this object.
  explicit Settings(const PackValues &values) : values_(values) {}

  // An entry that exists but is not marked as given counts as absent, so callers need not tell the
  // two apart.
  bool Given(const char *key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->second.given;
  }
  // Throws std::out_of_range for a key with no entry, so callers ask Given first.
  const OptionValue &Value(const char *key) const { return values_.at(key); }
  const std::string &Text(const char *key) const { return Value(key).text; }
  // Given is tested first, which keeps Value from throwing for an absent key. A flag that was
  // given as false reads as false.
  bool Flag(const char *key) const { return Given(key) && Value(key).flag; }
  // Works for absent keys too: without an entry, or with an empty origin, the message names the
  // long option instead.
  std::string Origin(const char *key) const {
    return Given(key) && !Value(key).origin.empty() ? Value(key).origin : LongOptionName(key);
  }
  // The origin with the manifest's line, where the value came from a manifest.
  std::string Where(const char *key) const {
    return Given(key) && Value(key).line > 0
               ? fmt::format("{}, line {}", Origin(key), Value(key).line)
               : Origin(key);
  }
  // A file option's path; an empty name is refused rather than taken for "no file".
  std::filesystem::path Path(const char *key) const {
    if (Text(key).empty())
      throw SatchelError(kExitBadInput, fmt::format("{}: the file name is empty", Origin(key)));
    return Value(key).Path();
  }

 private:
  // Not a copy. Run declares the merged values before the Settings made from them, so they live
  // long enough.
  const PackValues &values_;
};

// A text that is not one to five digits leaves page at 0 and goes through the same check as a
// number, so both kinds of mistake end in one message.
unsigned CodePageOf(const Settings &s) {
  if (!s.Given("code_page")) return kDefaultCodePage;
  const std::string &text = s.Text("code_page");
  unsigned page = 0;
  // The length limit keeps std::stoul from overflowing, as the largest value is 99999, and the
  // digit test keeps it from throwing or accepting a sign. Leading zeros are decimal: "01252" is
  // 1252.
  if (text.size() <= 5 && !text.empty() &&
      text.find_first_not_of("0123456789") == std::string::npos)
    page = (unsigned)std::stoul(text);
  if (!IsPackageCodePage(page))
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: '{}' is no code page a package can be made for; give one "
                                   "of {}",
                                   s.Where("code_page"), text, PackageCodePageList()));
  // From here on the page is one that IsPackageCodePage accepts; the conversions below rely on
  // that and do not check it again.
  return page;
}

// A UTF-8 text (every option on Windows, a manifest always) in the package's code page. Bytes
// that are not UTF-8 (a shell in a legacy locale, or bytes made with iconv) are taken as the
// code page's already and stored as given.
std::string InCodePage(const Settings &s, const char *key, const std::string &text,
                       unsigned codePage) {
  std::string bytes;
  char32_t missing = 0;
  // On failure, missing tells the two causes apart: a character the code page lacks, or input that
  // is not UTF-8.
  if (EncodeInCodePage(codePage, text, &bytes, &missing)) return bytes;
  // 0xFFFFFFFF lies far above the last code point, U+10FFFF, so it cannot be mistaken for a real
  // missing character.
  if (missing == 0xFFFFFFFF) return text;
  throw SatchelError(kExitBadInput,
                     fmt::format("{}: U+{:04X} has no code in code page {}, which the stub "
                                 "shows the package's texts in; leave it out, or give the code "
                                 "page of the systems the package is for with --code-page "
                                 "(code_page in a manifest)",
                                 s.Where(key), (uint32_t)missing, codePage));
}

// Walks the option table rather than naming each text, so a new text option with a tag gets its
// record without a change here. A tag of 0 marks an option without a record of its own, which
// other code must handle.
void AddTexts(const Settings &s, SettingsRecords &records, unsigned codePage) {
  for (size_t i = 0; i < kPackOptionCount; i++) {
    const PackOptionSpec &spec = kPackOptions[i];
    if (spec.kind != OptionKind::kText || spec.tag == 0 || !s.Given(spec.key)) continue;
    const std::string text = InCodePage(s, spec.key, s.Text(spec.key), codePage);
    // Measured after the conversion, since that can change the length: an é takes two bytes in
    // UTF-8 but one in Windows-1252.
    if (text.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput,
                         fmt::format("{}: the text has {} bytes; at most {} fit",
                                     s.Origin(spec.key), text.size(), kMaxRecordData));
    records[spec.tag].data = BytesOf(text);
  }
  // Keeping folders is recorded twice, here as a record of its own and in AddNumbers as a bit of
  // the option flags. Both come from the same flag and must stay in step.
  if (s.Flag("keep_folders")) records[kTagKeepFolders].data = BytesOf(kKeepFoldersText);
  // Windows-1252 packages carry no record, so they stay as they were before it existed.
  if (codePage != kDefaultCodePage)
    records[kTagCodePage].data = BytesOf(std::to_string(codePage));
}

// Adds one record for each file option that has a tag. File options with tag 0, and those read
// elsewhere, are passed over.
void AddSideFiles(const Settings &s, SettingsRecords &records,
                  std::vector<std::filesystem::path> &inputs, unsigned codePage) {
  // The stub expands SZDD data (Microsoft's COMPRESS format) through Windows' LZ routines and
  // takes anything else unchanged, so a side file goes in compressed when that is smaller.
  for (size_t i = 0; i < kPackOptionCount; i++) {
    const PackOptionSpec &spec = kPackOptions[i];
    if (spec.kind != OptionKind::kFile || spec.tag == 0 || !s.Given(spec.key)) continue;
    std::filesystem::path path = s.Path(spec.key);
    // The two text files are passed on with the package's code page so that they can be converted.
    // Any other side file gets 0 in its place, as its bytes are not text to convert.
    const bool text = spec.tag == kTagLanguageFile || spec.tag == kTagWelcomeText;
    records[spec.tag].data = StoredSideFile(path, s.Origin(spec.key), text ? codePage : 0);
    // Listed so that CheckOutputIsNoInput can refuse an output that would replace this file.
    inputs.push_back(path);
  }
}

// Fills the value of a record, where AddTexts and AddSideFiles fill its data. The texts are parsed
// here, so a number from a manifest and one from the command line meet the same checks.
void AddNumbers(const Settings &s, SettingsRecords &records) {
  for (size_t i = 0; i < kPackOptionCount; i++) {
    const PackOptionSpec &spec = kPackOptions[i];
    if (spec.kind == OptionKind::kNumber && spec.tag != 0 && s.Given(spec.key))
      records[spec.tag].value = ParseByteValue(s.Origin(spec.key), s.Text(spec.key));
  }
  // The option flags combine three settings. The number given, or 0, is the base, and
  // --keep-folders and --no-welcome each add their bit; they can set a bit but not clear one. With
  // none of the three there is no need for the record, and it is not set.
  bool keepFolders = s.Flag("keep_folders"), noWelcome = s.Flag("no_welcome");
  if (s.Given("option_flags") || keepFolders || noWelcome) {
    uint8_t flags = s.Given("option_flags")
                        ? ParseByteValue(s.Origin("option_flags"), s.Text("option_flags"))
                        : 0;
    if (keepFolders) flags |= kOptionKeepFolders;
    if (noWelcome) flags |= kOptionNoWelcome;
    records[kTagOptionFlags].value = flags;
  }
  // Handled apart from the other numbers because the mask may also be a list of names, which
  // ParseByteValue would refuse.
  if (s.Given("extension_hooks")) {
    records[kTagExtensionHooks].value =
        ParseHookMask(s.Origin("extension_hooks"), s.Text("extension_hooks"));
    // A warning, not a refusal: the package is still built. It is printed at once, so it can
    // appear ahead of an error from a later step.
    if (!s.Given("extension_library"))
      fmt::print(stderr,
                 "satchel: warning: --extension-hooks without --extension-library: the package "
                 "will stop at start-up with message 48\n");
  }
}

// The first line of the password file, without its line end.
std::string PasswordFromFile(const Settings &s, std::vector<std::filesystem::path> &inputs) {
  // The path joins the inputs before the file is read, so an output of the same name is refused
  // later instead of replacing the password file.
  std::filesystem::path path = s.Path("password_file");
  inputs.push_back(path);
  return FirstLineOf(path, "the password file");
}

// The password that enciphers the segments, or "" for none.
std::string AddPassword(const Settings &s, SettingsRecords &records,
                        std::vector<std::filesystem::path> &inputs, unsigned codePage) {
  // Each Given is a bool that counts as 0 or 1, so the sum is the number of sources. It is taken
  // over the merged values, so one source in the manifest and another on the command line can
  // clash too.
  int sources = s.Given("password") + s.Given("password_file") + s.Given("password_digest");
  if (sources > 1)
    throw SatchelError(kExitBadInput,
                       "give only one of --password, --password-file and --password-digest");
  // Only the digest is known here, not the password behind it, so the record is set and the empty
  // result tells the caller that there is nothing to encipher with. The text is stored as given,
  // without conversion.
  if (s.Given("password_digest")) {
    const std::string &digest = s.Text("password_digest");
    if (digest.size() > kMaxRecordData)
      throw SatchelError(kExitBadInput, fmt::format("{}: the text is longer than 65535 bytes",
                                                    s.Origin("password_digest")));
    records[kTagPasswordDigest].data = BytesOf(digest);
    return "";
  }
  if (sources == 0) return "";
  // Past the checks above exactly one of the two remaining sources is given, so testing one of
  // them decides.
  const char *key = s.Given("password") ? "password" : "password_file";
  // The stub digests and deciphers with the bytes typed into its ANSI password field.
  std::string password = InCodePage(
      s, key, s.Given("password") ? s.Text("password") : PasswordFromFile(s, inputs), codePage);
  // Tested after the conversion, so an empty option value and a password file with an empty first
  // line end in the same message. It also keeps "" free to mean "no password" for the caller.
  if (password.empty())
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: the password is empty; leave the option out for a package "
                                   "without one",
                                   s.Origin(key)));
  // Counts bytes in the package's code page, not characters: in a double-byte code page fewer than
  // 127 characters may fit.
  if (password.size() > kMaxPasswordLength)
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: the password has {} bytes; the stub's password field takes "
                                   "at most {}",
                                   s.Origin(key), password.size(), kMaxPasswordLength));
  // The digest is written as upper-case hexadecimal text, padded with zeros to eight digits:
  // 0x1A2B becomes "00001A2B".
  records[kTagPasswordDigest].data =
      BytesOf(fmt::format("{:08X}", PasswordDigestOf(password.c_str())));
  return password;
}

// mszip, none, or lzx with the window's power of two after a colon (lzx alone: the largest).
Compression CompressionOf(const Settings &s, unsigned *lzxWindowBits) {
  *lzxWindowBits = kLzxMaxWindowBits;
  // Any return other than for lzx:N leaves the window at the largest size, the value it was set to
  // above.
  if (!s.Given("compression")) return Compression::kMszip;
  const std::string &name = s.Text("compression");
  if (name == "mszip") return Compression::kMszip;
  if (name == "none") return Compression::kNone;
  if (name == "lzx") return Compression::kLzx;
  // Compares the name with the spelling of each allowed size instead of parsing a number. A size
  // out of range, a leading zero, a sign or trailing characters match no spelling and fall through
  // to the refusal, and no number can overflow.
  for (unsigned bits = kLzxMinWindowBits; bits <= kLzxMaxWindowBits; bits++) {
    if (name != fmt::format("lzx:{}", bits)) continue;
    *lzxWindowBits = bits;
    return Compression::kLzx;
  }
  throw SatchelError(
      kExitBadInput,
      fmt::format("{}: '{}' is not a compression; give mszip, none, lzx or lzx:N "
                  "(N the window's power of two, {} to {})",
                  s.Origin("compression"), name, kLzxMinWindowBits, kLzxMaxWindowBits));
}

// A stub that was named is used without looking for the default one. A missing default is reported
// as an I/O error (exit code 1), not as a bad option, since the user gave nothing wrong.
std::filesystem::path StubPath(const Settings &s) {
  if (s.Given("stub")) return s.Path("stub");
  std::filesystem::path stub = DefaultStubPath();
  if (stub.empty())
    throw SatchelError(kExitIoError, fmt::format("no stub {}: {}; build it, or give a stub with "
                                                 "--stub",
                                                 kStubFileName, NoStubReason()));
  return stub;
}

// An output must never replace one of the files the package is made from.
void CheckOutputIsNoInput(const OutputFile &out, const std::vector<std::filesystem::path> &inputs,
                          const std::vector<PayloadFile> &files) {
  // Compares files by identity rather than by path, and needs the full lists of inputs and payload
  // files, so it has to run after the last step that adds to either. A target that is not an
  // existing regular file ends the check at once.
  const FileStatus &target = out.existing();
  if (target.kind != FileKind::kRegular) return;
  // Device and inode together identify a file, so another spelling of the path or a hard link to
  // the same file is caught as well.
  auto same = [&](const FileStatus &status) {
    return status.device == target.device && status.inode == target.inode;
  };
  for (const std::filesystem::path &input : inputs) {
    FileStatus status;
    // A true result from StatusOf means that it failed; such an input is passed over, since there
    // is no identity to compare.
    if (!StatusOf(input, true, &status) && same(status))
      throw SatchelError(kExitBadInput,
                         fmt::format("the output {} is {}, an input of this package; write the "
                                     "package elsewhere",
                                     Quoted(out.target()), Quoted(input)));
  }
  // Payload files carry the device and inode already, so their status need not be asked again.
  for (const PayloadFile &file : files)
    if (file.device == target.device && file.inode == target.inode)
      throw SatchelError(kExitBadInput,
                         fmt::format("the output {} is the payload file {}; write the package "
                                     "outside the folders it packs",
                                     Quoted(out.target()), Quoted(file.source)));
}

// A version detail's text and the option it came from.
struct VersionText {
  // The origin travels with the text because a detail may be borrowed from another option: a bad
  // version taken from the file version must name that option in its message, not the one it was
  // used for.
  std::string text, origin;
};

// An option given with an empty text still yields a value, so in VersionOf it blocks the fallback
// that an absent option would get.
std::optional<VersionText> GivenText(const Settings &s, const char *key) {
  if (!s.Given(key)) return std::nullopt;
  return VersionText{s.Text(key), s.Origin(key)};
}

// The reason filled in by ParseVersionNumbers is placed right after the quoted version, so it has
// to read as the end of that sentence.
VersionNumbers NumbersOf(const VersionText &version) {
  VersionNumbers numbers;
  std::string why;
  if (!ParseVersionNumbers(version.text, &numbers, &why))
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: the version '{}' {}", version.origin, version.text, why));
  return numbers;
}

// The version details: those given, and where not given the product name and description from
// the title and the versions from VersionNumber. None when neither gives anything.
std::optional<VersionDetails> VersionOf(const Settings &s, bool *required, unsigned codePage) {
  static const char *const kKeys[] = {"product_name", "product_version", "file_version",
                                      "company",      "description",     "copyright"};
  // Adds to what the caller has already set, hence |= and not =. The title and version number are
  // not among these keys: details derived from them alone do not make the request required.
  for (const char *key : kKeys) *required |= s.Given(key);
  std::optional<VersionText> name = GivenText(s, "product_name");
  if (!name && s.Given("title")) {
    // The title is stored in the package's code page, for the stub's ANSI functions; the version
    // details are Unicode: a title that is no UTF-8 was given in that code page already.
    const std::string &title = s.Text("title");
    // The conversion serves only as a test for valid UTF-8, and its result is dropped. A title
    // that passes is used as it stands, any other is decoded from the code page.
    std::u16string unused;
    name = VersionText{Utf8ToUtf16(title, &unused) ? title : DecodeCodePage(codePage, title),
                       s.Origin("title")};
  }
  std::optional<VersionText> product = GivenText(s, "product_version");
  std::optional<VersionText> file = GivenText(s, "file_version");
  // The order of these fallbacks matters. A lone file version serves as the product version, then
  // the version number is used if neither was given, and last a missing file version copies the
  // product version. With only a file version of 2.5, both are 2.5 and the version number is not
  // consulted.
  if (!product && file) product = file;
  if (!product && s.Given("version_number")) {
    // The last decimal digit becomes the minor part: 12 gives "1.2", 5 gives "0.5" and 255, the
    // largest, gives "25.5".
    uint8_t number = ParseByteValue(s.Origin("version_number"), s.Text("version_number"));
    product =
        VersionText{fmt::format("{}.{}", number / 10, number % 10), s.Origin("version_number")};
  }
  if (!file) file = product;
  std::optional<VersionText> description = GivenText(s, "description");
  // Runs after name has had its own fallback, so the description may come from a product name that
  // was given as well as from the title.
  if (!description) description = name;
  std::optional<VersionText> company = GivenText(s, "company"),
                             copyright = GivenText(s, "copyright");
  // The file version need not be tested: if it was given, product was filled from it above, and if
  // not, it is a copy of product.
  if (!name && !product && !description && !company && !copyright) return std::nullopt;

  VersionDetails details;
  // The numeric fields need versions that parse, so a malformed one is refused here, before its
  // text is added to the strings below.
  if (file) details.fileVersion = NumbersOf(*file);
  if (product) details.productVersion = NumbersOf(*product);
  // The keys Explorer and the inventories read, in the order resource compilers write them.
  const std::pair<const char *, const std::optional<VersionText> *> strings[] = {
      {"CompanyName", &company}, {"FileDescription", &description},
      {"FileVersion", &file},    {"LegalCopyright", &copyright},
      {"ProductName", &name},    {"ProductVersion", &product}};
  // The pointer leads to an optional, so *text asks whether the detail exists. Absent details get
  // no string at all, while one given as empty is stored empty.
  for (const auto &[key, text] : strings)
    if (*text) details.strings.emplace_back(key, (*text)->text);
  return details;
}

// The level given, else the one the target asks for: a package that installs below a
// machine-wide folder (%1% to %5%) asks for administrator rights, since Windows refuses a
// standard user's writes there; any other starts with the user's own rights.
ExecutionLevel LevelOf(const Settings &s) {
  // Called by both ResourcesOf and CheckSettings, so the level that is checked is the level that
  // is asked for. By default '%1%\Demo' gives require-administrator and '%6%\Demo' as-invoker; the
  // closing % is not looked at, so '%1\Demo' counts like the first.
  if (!s.Given("execution_level"))
    return s.Given("target_folder") && IsMachineWideTarget(s.Text("target_folder"))
               ? ExecutionLevel::kRequireAdministrator
               : ExecutionLevel::kAsInvoker;
  ExecutionLevel level;
  if (!ParseExecutionLevel(s.Text("execution_level"), &level))
    throw SatchelError(kExitBadInput,
                       fmt::format("{}: '{}' is no execution level; give as-invoker, "
                                   "highest-available or require-administrator",
                                   s.Origin("execution_level"), s.Text("execution_level")));
  return level;
}

// image: the stub's, whose manifest decides whether a level that no option gave can be set.
ResourceRequest ResourcesOf(const Settings &s, const std::vector<uint8_t> &image,
                            std::vector<std::filesystem::path> &inputs, unsigned codePage) {
  // Two strengths of request are kept apart: what the user asked for outright (an icon, a level, a
  // version detail) sets required, what is merely derived from other settings leaves it alone.
  ResourceRequest request;
  if (s.Given("icon")) {
    std::filesystem::path icon = s.Path("icon");
    inputs.push_back(icon);
    // The option and the file name are handed over together so that a message about the icon's
    // contents can name both.
    request.icon = ParseIconFile(ReadWholeFile(icon, "the icon", kMaxIconFileSize),
                                 fmt::format("{} {}", s.Origin("icon"), Quoted(icon)));
    request.required = true;
  }
  const ExecutionLevel level = LevelOf(s);
  // A level that was given is passed on even if it is as-invoker. A derived as-invoker is not
  // passed on, so the request then leaves the level unset.
  if (s.Given("execution_level")) {
    request.level = level;
    request.required = true;
  } else if (level != ExecutionLevel::kAsInvoker &&
             !ReportResources(image).executionLevel.empty()) {
    // A stub without a manifest level (not satchel's) is taken as it is.
    request.level = level;
  }
  // Comes after the icon and the level, whose required mark it may add to but does not clear.
  request.version = VersionOf(s, &request.required, codePage);
  return request;
}

// Keeps "not given" apart from "given but empty": CheckTargetFolder refuses an empty target
// folder, whereas an absent one is allowed.
std::optional<CheckedText> CheckedOf(const Settings &s, const char *key) {
  if (!s.Given(key)) return std::nullopt;
  return CheckedText{s.Text(key), s.Origin(key)};
}

// The refusals and warnings of pack_checks for these settings and files.
std::vector<std::string> CheckSettings(const Settings &s, const std::vector<PayloadFile> &files) {
  PackCheckInput in;
  in.targetFolder = CheckedOf(s, "target_folder");
  in.runCommand = CheckedOf(s, "run_command");
  // The files must be the final list, including what AddUninstall contributes, or a run command
  // that names one of those files would be reported as not in the package.
  for (const PayloadFile &file : files) in.storedNames.push_back(file.storedName);
  in.keepFolders = s.Flag("keep_folders");
  in.level = LevelOf(s);
  in.levelGiven = s.Given("execution_level");
  in.codePage = CodePageOf(s);
  if (s.Given("language_file")) {
    // Reads the file itself rather than its record, because AddSideFiles may have stored it
    // compressed or converted, and the check looks at the bytes as given.
    std::vector<uint8_t> bytes =
        ReadWholeFile(s.Path("language_file"), "the language file", kLargestCompressibleSideFile);
    in.languageFile =
        CheckedText{std::string(bytes.begin(), bytes.end()), s.Origin("language_file")};
  }
  return CheckPackage(in);
}

// Adds an s for every count but 1: "0 files", "1 file", "2 files".
std::string Plural(size_t n, const char *word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

// The files in the order the cabinets hold them, one line each: segment, size, stored name.
void ListStoredFiles(const PackageParts &parts) {
  fmt::print("{:>7}  {:>10}  {}\n", "segment", "size", "name");
  for (size_t k = 0; k < parts.cabinets.size(); k++) {
    const CabinetPlan &cabinet = parts.cabinets[k];
    // A cabinet names its files as a run of indexes into parts.files: firstFile 3 with fileCount 2
    // covers files 3 and 4. Segments are counted from 1 for the reader.
    for (size_t i = cabinet.firstFile; i < cabinet.firstFile + cabinet.fileCount; i++)
      fmt::print("{:>7}  {:>10}  {}\n", k + 1, parts.files[i].size, parts.files[i].shownName);
  }
}
}  // namespace

// Registers the options without reading a value; CLI11 writes the values into the bound fields
// when it parses the command line, and CommandLineValues picks them up after that.
PackCommand::PackCommand(CLI::App &app) {
  command_ = app.add_subcommand(
      "pack",
      "Build a package from a stub, the settings given as options and the files to install");
  command_->footer(kPackFooter);
  // Registered outside the option table and read by Run directly, since it has to be known before
  // the manifest can be merged with the other values.
  manifestOption_ = command_
                        ->add_option("--manifest", manifest_,
                                     "TOML file of options (keys: the long names with _)")
                        ->type_name("FILE")
                        ->group("Output and input");
  for (size_t i = 0; i < kPackOptionCount; i++) {
    const PackOptionSpec &spec = kPackOptions[i];
    // CLI11 keeps references to the fields of this entry until parsing, so entries must not move
    // when later ones are added, nor may the command object itself.
    Bound &bound = bound_[spec.key];
    switch (spec.kind) {
      case OptionKind::kFlag:
        bound.option = command_->add_flag(spec.flags, bound.flag, spec.help);
        break;
      case OptionKind::kList:
        // The list is registered under its type text instead of spec.flags, as a positional
        // argument has no dashes. The type name is blanked so that help does not print one beside
        // it.
        bound.option = command_->add_option(spec.type, bound.list, spec.help)->type_name("");
        break;
      case OptionKind::kShortcuts:
        // One value each time it is given, so that the payload after it stays the payload.
        bound.option = command_->add_option(spec.flags, bound.list, spec.help)
                           ->type_name(spec.type)
                           ->allow_extra_args(false)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        break;
      default:
        // Texts, files and numbers are all taken as plain text here and interpreted later, so
        // values from a manifest go through the same parsing.
        bound.option =
            command_->add_option(spec.flags, bound.text, spec.help)->type_name(spec.type);
        break;
    }
    bound.option->group(spec.group);
  }
}

// Holds just what was typed. An option that was not used gets no entry at all, which leaves the
// manifest's value in force when the two are merged.
PackValues PackCommand::CommandLineValues() const {
  PackValues values;
  for (const auto &[key, bound] : bound_) {
    if (bound.option->count() == 0) continue;
    // Text, flag and list are all copied whatever the option's kind; the one that belongs to the
    // kind carries the value, the others keep their defaults.
    OptionValue &value = values[key];
    value.given = true;
    value.text = bound.text;
    value.flag = bound.flag;
    value.list = bound.list;
    value.origin = LongOptionName(key);
  }
  return values;
}

int PackCommand::Run() {
  std::vector<std::filesystem::path> inputs;  // every file read, so that none is overwritten
  PackValues manifest;
  if (manifestOption_->count() > 0) {
    if (manifest_.empty()) throw SatchelError(kExitBadInput, "--manifest: the file name is empty");
    manifest = ReadManifest(std::filesystem::u8path(manifest_));
    inputs.push_back(std::filesystem::u8path(manifest_));
  }
  const PackValues values = MergeValues(manifest, CommandLineValues());
  const Settings s(values);
  if (!s.Given("output"))
    throw SatchelError(kExitBadInput, "no output: give -o FILE (or output in the manifest)");
  // A package is moved into place only once whole, which a pipe cannot do; and a file named
  // "-" is never what was meant.
  if (s.Text("output") == "-")
    throw SatchelError(kExitBadInput,
                       fmt::format("{} -: a package is not written to standard output, since it "
                                   "is moved into place only when whole; name a file (-o "
                                   "setup.exe, or -o ./- for a file named -)",
                                   s.Origin("output")));
  const bool quiet = s.Flag("quiet"), verbose = s.Flag("verbose");
  if (quiet && verbose) throw SatchelError(kExitBadInput, "give -q or -v, not both");

  PackageParts parts;
  const unsigned codePage = CodePageOf(s);
  AddTexts(s, parts.records, codePage);
  parts.password = AddPassword(s, parts.records, inputs, codePage);
  AddNumbers(s, parts.records);
  AddSideFiles(s, parts.records, inputs, codePage);
  parts.compression = CompressionOf(s, &parts.lzxWindowBits);
  const uint64_t segmentLimit =
      s.Given("segment_size")
          ? ParseSize(s.Origin("segment_size"), s.Text("segment_size"), kCabMaxSize)
          : kCabMaxSize;

  const std::filesystem::path stub = StubPath(s);
  inputs.push_back(stub);
  bool certificateDropped = false;
  const std::vector<uint8_t> stubImage = ReadStubImage(stub, &certificateDropped);
  parts.image = WithPackageResources(stubImage, ResourcesOf(s, stubImage, inputs, codePage),
                                     "the stub " + Quoted(stub));
  parts.checksumOffset = ChecksumOffset(parts.image);
  // A stub without a checksum (0) gets none; one with a checksum gets the package's, computed
  // once the package is written.
  if (parts.checksumOffset != 0 && GetU32(&parts.image[parts.checksumOffset]) == 0)
    parts.checksumOffset = 0;

  PayloadScan scan;
  if (s.Given("payload"))
    scan = CollectPayload(s.Value("payload").Paths(), s.Flag("keep_folders"), codePage);
  parts.files = std::move(scan.files);
  AddUninstall(
      values,
      [&](const char *key, const std::string &text) { return InCodePage(s, key, text, codePage); },
      parts, inputs, codePage);
  parts.cabinets = PlanCabinets(parts.files, parts.compression, segmentLimit);
  if (parts.cabinets.size() > kMaxSegments)
    throw SatchelError(kExitBadInput,
                       fmt::format("the payload needs {} segments; a package holds at most {}: "
                                   "give a larger --segment-size",
                                   parts.cabinets.size(), kMaxSegments));
  const std::vector<std::string> checkWarnings = CheckSettings(s, parts.files);
  const uint64_t worst = WorstPackageSize(parts);
  if (parts.compression == Compression::kNone && worst > kMaxPackageSize)
    throw SatchelError(kExitBadInput,
                       fmt::format("the package would have {} bytes; a package holds at most {} "
                                   "(4 GiB - 1), since the stub reads 32-bit sizes",
                                   worst, kMaxPackageSize));

  OutputFile out(s.Path("output"));
  CheckOutputIsNoInput(out, inputs, parts.files);

  for (const std::string &warning : scan.warnings)
    fmt::print(stderr, "satchel: warning: {}\n", warning);
  for (const std::string &warning : checkWarnings)
    fmt::print(stderr, "satchel: warning: {}\n", warning);
  if (certificateDropped && !quiet)
    fmt::print(stderr,
               "satchel: note: the stub is signed; its signature does not carry over to "
               "the package (sign the package itself)\n");
  if (!parts.password.empty() && parts.files.empty())
    fmt::print(stderr, "satchel: warning: the package has a password but no files to protect\n");

  parts.threads = std::clamp(ProcessorCount(), 1u, kMaxThreads);
  uint64_t payloadBytes = 0;
  for (const PayloadFile &file : parts.files) payloadBytes += file.size;
  Progress progress(quiet, payloadBytes, parts.cabinets.size());
  out.Open();
  std::vector<uint32_t> sizes;
  double checkSeconds = 0;
  try {
    sizes = WritePackage(out, parts, progress, &checkSeconds);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  out.Commit();
  const auto largest = std::max_element(sizes.begin(), sizes.end());
  if (largest != sizes.end() && *largest > kLargeSegment)
    fmt::print(stderr,
               "satchel: warning: segment {} has {} bytes; the stub maps each segment whole into "
               "its 32-bit address space, where more than 512 MiB may not fit: consider "
               "--segment-size 256MiB\n",
               largest - sizes.begin() + 1, *largest);

  if (!quiet) {
    uint64_t total = 0;
    for (uint32_t size : sizes) total += size;
    fmt::print("satchel: wrote {}: {}, {} ({} bytes) in {} ({} bytes)\n", Quoted(s.Path("output")),
               Plural(parts.records.size(), "settings record"), Plural(parts.files.size(), "file"),
               payloadBytes, Plural(sizes.size(), "segment"), total);
  }
  if (verbose) {
    fmt::print("satchel: every file expanded again and compared with its input in {:.2f} s\n",
               checkSeconds);
    ListStoredFiles(parts);
  }
  return kExitOk;
}
