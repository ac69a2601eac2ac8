/*
 * Converts text between the ANSI code page and wide characters in two passes: the first call
 * measures, the second fills a heap block. The caller's string is assigned only when both lengths
 * agree. Lengths are passed explicitly, so the terminator is neither converted nor counted, and
 * running out of memory is reported as false.
 */
#include "dravo/packages/ansi_text.h"

#include <cstring>
#include <new>

#include "common/handles.h"
#include "common/text.h"

namespace dravo {

bool AnsiToWide(const char* ansi, std::basic_string<WCHAR>* out) {
  if (!ansi || !out) return false;
  int bytes = static_cast<int>(kit::TextLength(ansi));
  // MultiByteToWideChar rejects a length of 0, so empty text stops here.
  if (bytes == 0) return false;
  int chars = MultiByteToWideChar(CP_ACP, 0, ansi, bytes, nullptr, 0);
  if (chars <= 0) return false;
  // A zeroed block 20 bytes larger than needed, so the result is terminated whatever happens.
  kit::HeapBlock block((static_cast<size_t>(chars) + 10) * sizeof(WCHAR));
  if (!block.valid()) return false;
  if (MultiByteToWideChar(CP_ACP, 0, ansi, bytes, block.as<WCHAR>(), chars) != chars) return false;
  try {
    out->assign(block.as<WCHAR>(), static_cast<size_t>(chars));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool WideToAnsi(const std::basic_string<WCHAR>& wide, std::string* out) {
  if (!out) return false;
  try {
    out->clear();
    // The output is already cleared, and WideCharToMultiByte would fail for a length of 0.
    if (wide.empty()) return true;
    int chars = static_cast<int>(wide.size());
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    kit::HeapBlock block(static_cast<size_t>(bytes) + 10);
    if (!block.valid()) return false;
    if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), chars, block.as<char>(), bytes, nullptr, nullptr) != bytes)
      return false;
    out->assign(block.as<char>(), static_cast<size_t>(bytes));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CopyAnsiOut(const std::string& text, char* out, size_t room) {
  // The terminator needs a byte too: with a room of 260, 259 bytes of text fit and 260 do not.
  if (!out || text.size() + 1 > room) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace dravo
