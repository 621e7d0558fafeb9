#include "private_copy.h"

#include <winternl.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "install_list.h"
#include "uninstall_entry.h"

namespace {
constexpr DWORD kLargestImage = 1 << 20;  // the companion has about 27 KiB
constexpr int kNameAttempts = 64;
constexpr NTSTATUS kNameCollision = (NTSTATUS)0xC0000035;  // STATUS_OBJECT_NAME_COLLISION
constexpr DWORD kFinalSize = kPathSize + 8;  // room for the \\?\ and UNC\ of a final path

// The owner and the one entry of the DACL that the folder and the copy get.
struct Privacy {
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes;
  DWORD sid[SECURITY_MAX_SID_SIZE / sizeof(DWORD)];
  DWORD acl[(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE) / sizeof(DWORD)];
};

// The account the copy runs as. An elevated process's user runs its other programs unelevated
// with the same user SID, so there the administrators stand for it: the elevated token holds
// their SID enabled, the unelevated ones only for denying.
bool AccountOf(PSID sid) {
  DWORD size = SECURITY_MAX_SID_SIZE;
  if (IsElevated()) return CreateWellKnownSid(WinBuiltinAdministratorsSid, 0, sid, &size);
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD user[(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE) / sizeof(DWORD)];
  bool known = GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
               CopySid(SECURITY_MAX_SID_SIZE, sid, ((TOKEN_USER *)user)->User.Sid);
  CloseHandle(token);
  return known;
}

// The account is the owner (an owner of another account would have WRITE_DAC over the folder)
// and the DACL's only entry, inherited by the file in it; the DACL is protected, so that TEMP
// passes on none of its own entries.
bool MakePrivacy(Privacy *privacy) {
  ACL *acl = (ACL *)privacy->acl;
  if (!AccountOf(privacy->sid) || !InitializeAcl(acl, sizeof privacy->acl, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                             FILE_ALL_ACCESS, privacy->sid) ||
      !InitializeSecurityDescriptor(&privacy->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&privacy->descriptor, privacy->sid, FALSE) ||
      !SetSecurityDescriptorDacl(&privacy->descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&privacy->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return false;
  privacy->attributes = {sizeof privacy->attributes, &privacy->descriptor, FALSE};
  return true;
}

// A new folder in temp, made and opened in one step (CreateDirectory and then an open by name
// would leave a moment to put another folder at the name), held without delete sharing so that
// it can be neither renamed nor removed while the copy is made.
HANDLE NewFolder(const wchar_t *temp, Privacy *privacy) {
  HANDLE parent =
      CreateFileW(temp, FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
  HANDLE folder = INVALID_HANDLE_VALUE;
  if (parent == INVALID_HANDLE_VALUE) return folder;
  DWORD seed = GetTickCount() ^ GetCurrentProcessId() << 16;
  for (int i = 0; i < kNameAttempts; i++) {
    wchar_t name[16];
    wsprintfW(name, L"sun%08lx", (unsigned long)(seed + i));
    UNICODE_STRING text = {(USHORT)(wcslen(name) * sizeof(wchar_t)), sizeof name, name};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent,
                               &privacy->descriptor);
    IO_STATUS_BLOCK io;
    HANDLE made;
    NTSTATUS status =
        NtCreateFile(&made, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, 0,
                     FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, 0, 0);
    if (NT_SUCCESS(status)) folder = made;
    if (status != kNameCollision) break;
  }
  CloseHandle(parent);
  return folder;
}

// The path the system resolved handle to, as CreateProcess takes it (C:\... or \\server\...):
// a link on TEMP's way could be pointed elsewhere before the start, the folders of this path
// cannot while the folder below them is held.
bool FinalPathOf(HANDLE handle, wchar_t *path) {
  wchar_t final[kFinalSize];
  DWORD n = GetFinalPathNameByHandleW(handle, final, kFinalSize, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= kFinalSize) return false;
  const wchar_t *rest = final;
  path[0] = 0;
  if (!wcsncmp(final, L"\\\\?\\UNC\\", 8))
    rest += 8, wcscpy(path, L"\\\\");
  else if (!wcsncmp(final, L"\\\\?\\", 4))
    rest += 4;
  if (wcslen(path) + wcslen(rest) >= kPathSize) return false;
  wcscat(path, rest);
  return true;
}

// This program's file whole, in a buffer twice its size (the second half takes the copy read
// back); 0 when it cannot be read.
uint8_t *ReadImage(const wchar_t *image, DWORD *size) {
  HANDLE file =
      CreateFileW(image, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0, OPEN_EXISTING, 0, 0);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER length;
  uint8_t *bytes = nullptr;
  DWORD got = 0;
  if (GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart < kLargestImage &&
      (bytes = (uint8_t *)malloc(2 * (size_t)length.QuadPart)) &&
      !(ReadFile(file, bytes, (DWORD)length.QuadPart, &got, 0) && got == length.QuadPart)) {
    free(bytes);
    bytes = nullptr;
  }
  CloseHandle(file);
  *size = got;
  return bytes;
}

// Writes the copy as a new file through its own handle and says which file it is.
bool WriteCopy(const wchar_t *path, Privacy *privacy, const uint8_t *bytes, DWORD size,
               BY_HANDLE_FILE_INFORMATION *written) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &privacy->attributes,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool whole = WriteFile(file, bytes, size, &put, 0) && put == size &&
               GetFileInformationByHandle(file, written);
  return CloseHandle(file) && whole;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Opens the copy for good and checks that it is the file written, as written. Its handle shares
// reading only, which CreateProcess asks for: from here on nobody can write, delete or rename
// it. Inherited by the copy, FILE_FLAG_DELETE_ON_CLOSE deletes it once the copy has ended.
bool HoldCopy(PrivateCopy *copy, uint8_t *bytes, DWORD size,
              const BY_HANDLE_FILE_INFORMATION &written) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, 0, TRUE};
  copy->file =
      CreateFileW(copy->path, GENERIC_READ | DELETE, FILE_SHARE_READ, &inherited, OPEN_EXISTING,
                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, 0);
  if (copy->file == INVALID_HANDLE_VALUE) {
    DeleteFileW(copy->path);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION held;
  DWORD got = 0;
  return GetFileInformationByHandle(copy->file, &held) && SameFile(held, written) &&
         !(held.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && held.nFileSizeHigh == 0 &&
         held.nFileSizeLow == size && ReadFile(copy->file, bytes + size, size, &got, 0) &&
         got == size && !memcmp(bytes, bytes + size, size);
}
}  // namespace

bool MakePrivateCopy(const wchar_t *image, const wchar_t *temp, PrivateCopy *copy) {
  Privacy privacy;
  DWORD size = 0;
  uint8_t *bytes = nullptr;
  BY_HANDLE_FILE_INFORMATION written;
  bool made = MakePrivacy(&privacy) && (bytes = ReadImage(image, &size)) != nullptr &&
              (copy->folder = NewFolder(temp, &privacy)) != INVALID_HANDLE_VALUE &&
              FinalPathOf(copy->folder, copy->path) && JoinPath(copy->path, kCompanionName);
  if (made && !WriteCopy(copy->path, &privacy, bytes, size, &written)) {
    DeleteFileW(copy->path);  // a part written, in the folder no one else may enter
    made = false;
  }
  if (made) {
    // Tells a debugger the copy's path while it is written and not yet held: the one moment it
    // could be replaced. The tests replace it here and see it refused.
    OutputDebugStringW(copy->path);
    made = HoldCopy(copy, bytes, size, written);
  }
  free(bytes);
  if (!made) ReleasePrivateCopy(copy, false);
  return made;
}

void ReleasePrivateCopy(PrivateCopy *copy, bool started) {
  // Where the copy started it holds the file by a handle of its own; else this last one
  // deletes it.
  if (copy->file != INVALID_HANDLE_VALUE) CloseHandle(copy->file);
  if (copy->folder != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO gone = {TRUE};  // refused while anything is left in the folder
    if (!started) SetFileInformationByHandle(copy->folder, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(copy->folder);
  }
  copy->file = copy->folder = INVALID_HANDLE_VALUE;
}
