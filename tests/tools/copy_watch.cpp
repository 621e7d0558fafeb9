// copy-watch.exe LOG MODE TEMP PROGRAM [ARGUMENTS]: runs PROGRAM with TEMP as its TEMP and TMP,
// it and every process it starts under this debugger, to watch the uninstall companion make and
// start the copy that removes its file.
// copy-watch writes JSON lines to LOG:
//   {"event": "account", "user": SID}      the user SID of this process's token
//   {"event": "folder", "owner": SID, "protected": 0|1, "aces": [[type, flags, mask, SID], ...]}
//       the security the companion makes its new folder with: its own call of NtCreateFile that
//       creates a folder (its import slot, pointed at an address that faults, stops it there).
//       Wine keeps no DACL of a file, only Unix permissions, so this is what Windows would keep.
//   {"event": "made", "path": P}           the companion names the copy to a debugger
//                                          (OutputDebugString) once it is written and before it
//                                          holds and checks it
//   {"event": "swapped", "error": N}                      MODE swap=FILE: P replaced by FILE there
//   {"event": "started", "path": P, "write": N, "delete": N, "rename": N}
//                                                         the next process started after "made":
//                                                         its image, and the errors of opening
//                                                         it for writing and for deleting and of
//                                                         renaming it (0: the attempt succeeded)
// MODE hold swaps nothing. Exits with PROGRAM's exit code once PROGRAM and every process started
// from it have ended.
#include <windows.h>

#include <sddl.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
FILE *logFile;

std::string Utf8(const std::wstring &text) {
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

std::string Quoted(const std::wstring &text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::wstring SidText(PSID sid) {
  wchar_t *text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out = text;
  LocalFree(text);
  return out;
}

void Log(const std::string &line) {
  std::fprintf(logFile, "%s\n", line.c_str());
  std::fflush(logFile);
}

// C:\... for \\?\C:\..., as the companion names its copy.
std::wstring PlainPath(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::wstring FinalPath(HANDLE file) {
  wchar_t path[MAX_PATH + 8];
  DWORD n = GetFinalPathNameByHandleW(file, path, MAX_PATH + 8, FILE_NAME_NORMALIZED);
  return n > 0 && n < MAX_PATH + 8 ? PlainPath(path) : L"";
}

void LogAccount() {
  HANDLE token;
  BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
      GetTokenInformation(token, TokenUser, user, sizeof user, &size))
    Log("{\"event\": \"account\", \"user\": " + Quoted(SidText(((TOKEN_USER *)user)->User.Sid)) +
        "}");
}

// Bytes of a debuggee, or none.
std::vector<BYTE> Read(HANDLE process, const void *at, size_t n) {
  std::vector<BYTE> bytes(n);
  SIZE_T got = 0;
  if (!at || !ReadProcessMemory(process, at, bytes.data(), n, &got) || got != n) bytes.clear();
  return bytes;
}

std::wstring SidAt(HANDLE process, const void *at) {
  std::vector<BYTE> head = Read(process, at, 8);
  if (head.empty()) return L"?";
  std::vector<BYTE> sid = Read(process, at, 8 + 4 * head[1]);
  return sid.empty() ? L"?" : SidText(sid.data());
}

// The owner and DACL of an absolute security descriptor in the debuggee.
void LogFolderSecurity(HANDLE process, const void *at) {
  std::vector<BYTE> bytes = Read(process, at, sizeof(SECURITY_DESCRIPTOR));
  if (bytes.empty()) return Log("{\"event\": \"folder\", \"owner\": null}");
  SECURITY_DESCRIPTOR descriptor;
  memcpy(&descriptor, bytes.data(), sizeof descriptor);
  std::string line =
      "{\"event\": \"folder\", \"owner\": " + Quoted(SidAt(process, descriptor.Owner)) +
      ", \"protected\": " + std::to_string((descriptor.Control & SE_DACL_PROTECTED) != 0) +
      ", \"aces\": [";
  std::vector<BYTE> head = Read(process, descriptor.Dacl, sizeof(ACL));
  std::vector<BYTE> acl =
      head.empty() ? head : Read(process, descriptor.Dacl, ((ACL *)head.data())->AclSize);
  for (DWORD i = 0; !acl.empty() && i < ((ACL *)acl.data())->AceCount; i++) {
    ACCESS_ALLOWED_ACE *ace = nullptr;
    if (!GetAce((ACL *)acl.data(), i, (void **)&ace)) continue;
    line += (i ? ", [" : "[") + std::to_string(ace->Header.AceType) + ", " +
            std::to_string(ace->Header.AceFlags) + ", " + std::to_string(ace->Mask) + ", " +
            Quoted(SidText(&ace->SidStart)) + "]";
  }
  Log(line + "]}");
}

// Where a debuggee's image keeps the address of function of dll, or null.
BYTE *ImportSlot(HANDLE process, BYTE *base, const char *dll, const char *function) {
  std::vector<BYTE> dos = Read(process, base, sizeof(IMAGE_DOS_HEADER));
  if (dos.empty()) return nullptr;
  std::vector<BYTE> nt =
      Read(process, base + ((IMAGE_DOS_HEADER *)dos.data())->e_lfanew, sizeof(IMAGE_NT_HEADERS));
  if (nt.empty()) return nullptr;
  IMAGE_DATA_DIRECTORY imports =
      ((IMAGE_NT_HEADERS *)nt.data())->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto text = [&](DWORD rva) {
    std::vector<BYTE> name = Read(process, base + rva, 64);
    name.push_back(0);
    return std::string((const char *)name.data());
  };
  for (DWORD at = imports.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    std::vector<BYTE> d = Read(process, base + at, sizeof(IMAGE_IMPORT_DESCRIPTOR));
    if (d.empty() || !((IMAGE_IMPORT_DESCRIPTOR *)d.data())->Name) return nullptr;
    IMAGE_IMPORT_DESCRIPTOR descriptor = *(IMAGE_IMPORT_DESCRIPTOR *)d.data();
    if (lstrcmpiA(text(descriptor.Name).c_str(), dll) != 0) continue;
    for (DWORD i = 0;; i++) {
      std::vector<BYTE> entry =
          Read(process, base + descriptor.OriginalFirstThunk + 4 * i, sizeof(DWORD));
      DWORD name = entry.empty() ? 0 : *(DWORD *)entry.data();
      if (!name) return nullptr;
      if (!(name & IMAGE_ORDINAL_FLAG32) && text(name + 2) == function)
        return base + descriptor.FirstThunk + 4 * i;
    }
  }
}

void Write(HANDLE process, BYTE *at, DWORD value) {
  DWORD old;
  VirtualProtectEx(process, at, sizeof value, PAGE_READWRITE, &old);
  WriteProcessMemory(process, at, &value, sizeof value, nullptr);
  VirtualProtectEx(process, at, sizeof value, old, &old);
}

// A debuggee whose NtCreateFile import slot points at kTrap until its first call that creates a
// folder.
constexpr DWORD kTrap = 0x10;  // in the first 64 KiB, which no process maps
struct Trapped {
  DWORD process;
  BYTE *slot;
  DWORD real;
};

// At kTrap: the arguments of the stopped NtCreateFile call, on the stack above the return
// address. A call that creates a folder is logged and the trap removed; every call then goes on
// in the real function.
void Sprung(HANDLE process, DWORD thread, const Trapped &trap) {
  HANDLE handle = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, thread);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  if (!handle || !GetThreadContext(handle, &context)) return;
  std::vector<BYTE> stack = Read(process, (const void *)(UINT_PTR)(context.Esp + 4), 11 * 4);
  const DWORD *args = (const DWORD *)stack.data();
  constexpr DWORD kCreate = 2, kDirectory = 1;  // FILE_CREATE, FILE_DIRECTORY_FILE
  if (!stack.empty() && args[7] == kCreate && (args[8] & kDirectory)) {
    std::vector<BYTE> attributes =
        Read(process, (const void *)(UINT_PTR)args[2], sizeof(OBJECT_ATTRIBUTES));
    LogFolderSecurity(process, attributes.empty()
                                   ? nullptr
                                   : ((OBJECT_ATTRIBUTES *)attributes.data())->SecurityDescriptor);
    Write(process, trap.slot, trap.real);
  }
  context.Eip = trap.real;
  SetThreadContext(handle, &context);
  CloseHandle(handle);
}

DWORD ErrorOf(bool done) { return done ? 0 : GetLastError(); }

DWORD TryOpen(const std::wstring &path, DWORD access) {
  HANDLE file =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD error = ErrorOf(file != INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return error;
}

void LogStarted(HANDLE image, const std::wstring &copy) {
  DWORD write = TryOpen(copy, GENERIC_WRITE), remove = TryOpen(copy, DELETE);
  DWORD rename = ErrorOf(MoveFileW(copy.c_str(), (copy + L".moved").c_str()));
  Log("{\"event\": \"started\", \"path\": " + Quoted(image ? FinalPath(image) : L"") +
      ", \"write\": " + std::to_string(write) + ", \"delete\": " + std::to_string(remove) +
      ", \"rename\": " + std::to_string(rename) + "}");
}

std::wstring DebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO &info) {
  std::vector<char> bytes(info.nDebugStringLength + 2, 0);
  SIZE_T got = 0;
  ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), info.nDebugStringLength, &got);
  if (info.fUnicode) return std::wstring((const wchar_t *)bytes.data());
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, nullptr, 0);
  std::wstring text(n > 0 ? n - 1 : 0, L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), -1, &text[0], n);
  return text;
}

// Whether a process that one of seen started is not among them: its parent has ended before
// its first debug event came.
bool ChildToCome(const std::vector<std::pair<DWORD, HANDLE>> &seen) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    bool child = false, known = false;
    for (const auto &process : seen) {
      child |= process.first == entry.th32ParentProcessID;
      known |= process.first == entry.th32ProcessID;
    }
    found = child && !known;
  }
  CloseHandle(snapshot);
  return found;
}

// The command line after this program's first four words.
const wchar_t *ProgramLine(const wchar_t *line) {
  for (int word = 0; word < 4; word++) {
    bool quoted = *line == L'"';
    line += quoted;
    while (*line && (quoted ? *line != L'"' : *line > L' ')) line++;
    if (quoted && *line) line++;
    while (*line == L' ') line++;
  }
  return line;
}
}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 5 || (wcscmp(argv[2], L"hold") && wcsncmp(argv[2], L"swap=", 5))) {
    std::fprintf(stderr, "usage: copy-watch LOG hold|swap=FILE TEMP PROGRAM [ARGUMENTS]\n");
    return 125;
  }
  logFile = _wfopen(argv[1], L"w");
  if (!logFile) return 125;
  const wchar_t *replacement = wcsncmp(argv[2], L"swap=", 5) ? nullptr : argv[2] + 5;
  LogAccount();
  SetEnvironmentVariableW(L"TEMP", argv[3]);
  SetEnvironmentVariableW(L"TMP", argv[3]);
  const wchar_t *program = ProgramLine(GetCommandLineW());
  std::vector<wchar_t> line(program, program + wcslen(program) + 1);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION root;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr,
                      nullptr, &startup, &root)) {
    std::fprintf(stderr, "copy-watch: cannot start the program: error %lu\n", GetLastError());
    return 126;
  }
  std::vector<std::pair<DWORD, HANDLE>> processes;  // every debuggee's id and handle
  std::vector<std::pair<DWORD, BYTE *>> images;     // and where its image is
  std::vector<Trapped> traps;
  std::wstring copy;
  bool copyStarted = false;
  DWORD rootCode = 0, running = 0;
  do {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, 120000)) {
      std::fprintf(stderr, "copy-watch: no debug event for 120 s\n");
      return 124;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        running++;
        processes.push_back({event.dwProcessId, event.u.CreateProcessInfo.hProcess});
        images.push_back({event.dwProcessId, (BYTE *)event.u.CreateProcessInfo.lpBaseOfImage});
        if (!copy.empty() && !copyStarted) {
          copyStarted = true;
          LogStarted(event.u.CreateProcessInfo.hFile, copy);
        }
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        for (auto &process : processes)
          if (process.first == event.dwProcessId && copy.empty()) {
            copy = DebugString(process.second, event.u.DebugString);
            Log("{\"event\": \"made\", \"path\": " + Quoted(copy) + "}");
            if (replacement) {
              bool swapped =
                  DeleteFileW(copy.c_str()) && CopyFileW(replacement, copy.c_str(), TRUE);
              Log("{\"event\": \"swapped\", \"error\": " + std::to_string(ErrorOf(swapped)) + "}");
            }
          }
        break;
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD &record = event.u.Exception.ExceptionRecord;
        HANDLE process = nullptr;
        for (auto &known : processes)
          if (known.first == event.dwProcessId) process = known.second;
        bool sprung = false;
        for (const Trapped &trap : traps)
          if (trap.process == event.dwProcessId && record.ExceptionAddress == (void *)kTrap &&
              record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
            Sprung(process, event.dwThreadId, trap);
            sprung = true;
          }
        if (sprung) break;
        if (record.ExceptionCode == EXCEPTION_BREAKPOINT) {
          // The system's breakpoint before a process starts: its imports are bound by then.
          bool seen = false;
          for (const Trapped &trap : traps) seen |= trap.process == event.dwProcessId;
          BYTE *slot = nullptr;
          for (auto &image : images)
            if (!seen && image.first == event.dwProcessId)
              slot = ImportSlot(process, image.second, "ntdll.dll", "NtCreateFile");
          std::vector<BYTE> real = Read(process, slot, 4);
          if (!real.empty()) {
            traps.push_back({event.dwProcessId, slot, *(DWORD *)real.data()});
            Write(process, slot, kTrap);
          }
          break;
        }
        // Anything else is the program's to handle (OutputDebugStringW's wide form too, which
        // then falls back to the narrow one).
        status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      }
      case EXIT_PROCESS_DEBUG_EVENT:
        running--;
        if (event.dwProcessId == root.dwProcessId) rootCode = event.u.ExitProcess.dwExitCode;
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  } while (running > 0 || ChildToCome(processes));
  std::fclose(logFile);
  return (int)rootCode;
}
