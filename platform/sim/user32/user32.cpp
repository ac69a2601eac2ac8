// user32 calls of the simulated machine. The machine has no windows: a message sent with a time-out
// is recorded on the machine (Machine::sentMessages) and answered at once with 0.
#include "../core/machine.h"

#include "platform/win32.h"

using namespace sim;

namespace {
// Shared body of the A and W calls; Ch decides only the wide flag and how text behind lParam is
// read. A simulated fault returns 0 before anything is recorded and leaves *result untouched.
template <class Ch>
LRESULT sendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result, const char* fn) {
  if (faulted(fn)) return 0;
  SentMessage sent;
  sent.window = reinterpret_cast<uintptr_t>(window);
  sent.message = message;
  sent.wParam = wParam;
  sent.lParam = lParam;
  sent.flags = flags;
  sent.timeoutMs = timeoutMs;
  sent.wide = sizeof(Ch) == 2;
  // Only for this message is lParam read as a pointer, to a zero-terminated string of Ch. The text
  // is copied now because the caller may reuse its buffer after the call.
  if (message == WM_WININICHANGE && lParam) {
    u16 text;
    // Each unit is widened without code page decoding. Going through the unsigned type keeps byte
    // 0xE9 as 0x00E9; a signed char would extend to 0xFFE9.
    for (auto* s = reinterpret_cast<const Ch*>(lParam); *s; ++s)
      text.push_back(static_cast<char16_t>(static_cast<std::make_unsigned_t<Ch>>(*s)));
    sent.text = text;
  }
  m().sentMessages.push_back(sent);
  if (result) *result = 0;
  return 1;
}
}  // namespace

LRESULT WINAPI SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                                   PDWORD_PTR result) {
  return sendMessageTimeout<CHAR>(window, message, wParam, lParam, flags, timeoutMs, result, "SendMessageTimeoutA");
}

LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                                   PDWORD_PTR result) {
  return sendMessageTimeout<WCHAR>(window, message, wParam, lParam, flags, timeoutMs, result, "SendMessageTimeoutW");
}
