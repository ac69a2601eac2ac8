/*
 * Gives each test its own simulated machine in builds where KIT_ON_WINDOWS is off, and converts
 * text between UTF-8 and UTF-16. TearDown compares the leak report while the machine still exists,
 * then drops the scope before the machine it refers to. Both conversions call the platform twice,
 * once to measure and once to convert.
 */
#include "kit_test.h"

namespace kittest {

bool onWine() {
#if KIT_ON_WINDOWS
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::u16string u16(const char* s) {
  std::u16string out;
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  std::basic_string<WCHAR> tmp(static_cast<size_t>(n), 0);
  MultiByteToWideChar(CP_UTF8, 0, s, -1, tmp.data(), n);
  for (int i = 0; i + 1 < n; ++i) out[static_cast<size_t>(i)] = static_cast<char16_t>(tmp[static_cast<size_t>(i)]);
  // The measured length includes the terminating null: "abc" gives n = 4, and three units remain.
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::string utf8(const WCHAR* text) {
  if (!text) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

void KitTest::SetUp() {
#if !KIT_ON_WINDOWS
  machine_ = std::make_unique<sim::Machine>();
  machine_->installDefaults();
  scope_ = std::make_unique<sim::ScopedMachine>(*machine_);
#endif
}

void KitTest::TearDown() {
#if !KIT_ON_WINDOWS
  if (checkLeaks_) {
    EXPECT_EQ(machine_->leaks(), "") << "the test left resources behind";
  }
  scope_.reset();
  machine_.reset();
#endif
}

}  // namespace kittest
