// Test support shared by every test program.
//
// KitTest gives each test a fresh machine: natively a simulated workstation (spooler running,
// administrator token, the built-in ports), checked at the end for leaked handles and memory;
// under Wine the real Win32 surface of the Wine prefix, which the test must leave as it found it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#if !KIT_ON_WINDOWS
#include "platform/sim/core/machine.h"
#include "platform/sim/winspool/spooler_store.h"
#endif

namespace kittest {

// True when the test program runs under Wine rather than on Windows or the simulated machine.
bool onWine();

// UTF-16 text from UTF-8, for messages and comparisons of the kit's wide strings.
std::u16string u16(const char* utf8);
std::string utf8(const WCHAR* text);

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

#if !KIT_ON_WINDOWS
  sim::Machine& machine() { return *machine_; }
  // Set to false by a test that hands resources to the caller on purpose.
  bool checkLeaks_ = true;

 private:
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<sim::ScopedMachine> scope_;
#endif
};

}  // namespace kittest

// Skips a test case under Wine, by name, with the reason.
#define KIT_SKIP_ON_WINE(reason)                       \
  do {                                                 \
    if (::kittest::onWine()) GTEST_SKIP() << (reason); \
  } while (0)
