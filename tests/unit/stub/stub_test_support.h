// Helpers for the stub's procedure tests: a clean run state, scratch files, and a catcher that
// answers the message boxes the procedures show, so that no test waits for a person.
#ifndef SATCHEL_TESTS_STUB_SUPPORT_H
#define SATCHEL_TESTS_STUB_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

// Fresh buffers in runState, as StartUp leaves them; everything else zero.
void ResetRunState();

// A new empty folder under the temporary folder, without a final backslash.
std::string MakeScratchFolder(const char *name);
void WriteFileBytes(const std::string &path, const std::string &bytes);
// A new language file with these contents becomes runState.languageFilePath.
void UseLanguageFile(const std::string &contents);
std::string ReadFileBytes(const std::string &path);
// What the next message would name of the failure noted last ("\n\n<subject>\n<reason>", in
// the ANSI code page), or empty; the note is forgotten, as the message forgets it.
std::string NotedFailure();
// LoadFolderVariables with the temporary folder set to path; returns its code.
int32_t LoadWithTemp(const std::wstring &path);

struct SeenBox {
  std::string caption, text;
};

// While alive, every message box of this process is recorded and answered with `answer`.
class BoxCatcher {
 public:
  explicit BoxCatcher(int answer = IDOK);
  ~BoxCatcher();
  std::vector<SeenBox> boxes() const;

 private:
  static DWORD WINAPI Watch(void *self);
  HANDLE thread_;
  volatile LONG stop_;
  int answer_;
  mutable CRITICAL_SECTION lock_;
  std::vector<SeenBox> seen_;
};

#endif
