// Stand-ins for Windows functions in a procedure test program: the program's own import slot
// for a function is pointed at a stand-in that follows a rule of Windows that Wine does not keep
// (or that reports what Wine cannot show, such as a reparse point's tag), and restored after.
// The code under test is linked into the program, so its calls go through those slots.
#ifndef SATCHEL_TESTS_IMPORT_HOOKS_H
#define SATCHEL_TESTS_IMPORT_HOOKS_H

#include <gtest/gtest.h>

#include <windows.h>
#include <string.h>

#include <utility>
#include <vector>

// The import slot of this program for function of dll, or null.
inline void **ImportSlot(const char *dll, const char *function) {
  BYTE *base = (BYTE *)GetModuleHandleA(0);
  IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + imports.VirtualAddress);
       d->Name; d++) {
    if (lstrcmpiA((const char *)base + d->Name, dll) != 0) continue;
    IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME *byName = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
      if (strcmp((const char *)byName->Name, function) == 0) return (void **)&slots->u1.Function;
    }
  }
  return nullptr;
}

inline void *SwapSlot(void **slot, void *with) {
  DWORD old;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  void *was = *slot;
  *slot = with;
  VirtualProtect(slot, sizeof *slot, old, &old);
  return was;
}

// Import slots of kernel32 pointed at stand-ins while alive; Hook returns the system's own
// function, or null (and the test fails) when this program does not import it.
class ImportHooks {
 public:
  ImportHooks() = default;
  ImportHooks(const ImportHooks &) = delete;
  ImportHooks &operator=(const ImportHooks &) = delete;
  ~ImportHooks() {
    for (auto &hooked : hooked_) SwapSlot(hooked.first, hooked.second);
  }
  template <typename Function>
  Function Hook(const char *function, Function with) {
    void **slot = ImportSlot("kernel32.dll", function);
    if (!slot) {
      ADD_FAILURE() << function << " is not imported";
      return nullptr;
    }
    hooked_.push_back({slot, SwapSlot(slot, (void *)with)});
    return (Function)hooked_.back().second;
  }

 private:
  std::vector<std::pair<void **, void *>> hooked_;
};

#endif
