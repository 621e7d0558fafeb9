// GoogleTest's Notification is written with std::mutex, which mingw-w64's win32 thread model
// lacks. This one, on a Win32 event, takes its place in the cross-built GoogleTest.
#ifndef SATCHEL_GTEST_MINGW_NOTIFICATION_H
#define SATCHEL_GTEST_MINGW_NOTIFICATION_H
#ifdef __cplusplus
#include <windows.h>
namespace testing {
namespace internal {
class Notification {
 public:
  Notification() : event_(CreateEventA(0, TRUE, FALSE, 0)) {}
  ~Notification() { CloseHandle(event_); }
  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }
  Notification(const Notification &) = delete;
  Notification &operator=(const Notification &) = delete;

 private:
  HANDLE event_;
};
}  // namespace internal
}  // namespace testing
#endif
#endif
