// Not a fuzz target: a program that leaks one block per input. scripts/fuzz-smoke.sh runs it with
// the ASan options of every target, so that a change of those options that leaves libFuzzer's leak
// check blind (LeakSanitizer takes a block whose allocation stack names no caller as reachable)
// fails the smoke run instead of passing every leak.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
char* volatile lastBlock;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) {
  char* block = new char[16];
  std::memset(block, 1, 16);
  lastBlock = block;
  lastBlock = nullptr;
  return 0;
}
