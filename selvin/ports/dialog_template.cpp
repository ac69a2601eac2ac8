#include "selvin/ports/dialog_template.h"

#include <cstring>

#include "common/text.h"

namespace selvin {
namespace {

constexpr size_t kPlainHeaderBytes = 18;     // style, extended style, item count, x, y, cx, cy
constexpr size_t kExtendedHeaderBytes = 26;  // version, signature, help id, the rest as above
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr size_t kMinCaptionChars = 2;
constexpr size_t kMaxCaptionChars = 254;
constexpr size_t kMaxTemplateChars = 1024;  // longest menu, class or caption text read

class TemplateReader {
 public:
  TemplateReader(const void* bytes, size_t size) : bytes_(static_cast<const BYTE*>(bytes)), size_(size) {}
  bool word(size_t at, WORD& out) const {
    if (at + 2 > size_ || at + 2 < at) return false;
    std::memcpy(&out, bytes_ + at, 2);
    return true;
  }
  // Skips a menu or class entry: 0 (none), 0xFFFF and an ordinal, or a terminated text.
  bool skipEntry(size_t& at) const {
    WORD first = 0;
    if (!word(at, first)) return false;
    if (first == 0) return at += 2, true;
    if (first == kOrdinalMark) return at += 4, at <= size_;
    size_t end = 0;
    if (!textEnd(at, end)) return false;
    at = end + 2;
    return true;
  }
  // Where the text at `at` has its terminator; false when it ends beyond the template.
  bool textEnd(size_t at, size_t& end) const {
    for (size_t i = 0; i <= kMaxTemplateChars; ++i) {
      WORD c = 0;
      if (!word(at + 2 * i, c)) return false;
      if (c == 0) return end = at + 2 * i, true;
    }
    return false;
  }

 private:
  const BYTE* bytes_;
  size_t size_;
};

}  // namespace

bool DialogCaption(const void* resource, size_t size, char (&caption)[kCaptionBytes]) {
  caption[0] = 0;
  if (!resource) return false;
  TemplateReader reader(resource, size);
  WORD version = 0, signature = 0;
  bool extended = reader.word(0, version) && reader.word(2, signature) && version == 1 && signature == kOrdinalMark;
  size_t at = extended ? kExtendedHeaderBytes : kPlainHeaderBytes;
  if (!reader.skipEntry(at) || !reader.skipEntry(at)) return false;  // menu, then class
  size_t end = 0;
  if (!reader.textEnd(at, end)) return false;
  size_t chars = (end - at) / 2;
  if (chars < kMinCaptionChars || chars > kMaxCaptionChars) return false;
  WCHAR title[kMaxCaptionChars + 1] = {};
  std::memcpy(title, static_cast<const BYTE*>(resource) + at, chars * 2);
  int written = WideCharToMultiByte(CP_ACP, 0, title, -1, caption, static_cast<int>(kCaptionBytes), nullptr, nullptr);
  if (written <= 0) {
    caption[0] = 0;
    return false;
  }
  size_t length = kit::TextLength(caption);
  if (length < kMinCaptionChars || length > kMaxCaptionChars) {
    caption[0] = 0;
    return false;
  }
  return true;
}

}  // namespace selvin
