// RAII guards for the Win32 handle kinds the kit obtains: each releases what it holds on every
// path out of the scope. They hold the handle type the platform header declares.
#pragma once

#include <utility>

#include "platform/win32.h"

namespace kit {

template <class H, class Traits>
class Scoped {
 public:
  Scoped() = default;
  explicit Scoped(H h) : h_(h) {}
  ~Scoped() { reset(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& o) noexcept : h_(std::exchange(o.h_, Traits::invalid())) {}
  Scoped& operator=(Scoped&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, Traits::invalid());
    }
    return *this;
  }
  H get() const { return h_; }
  H* put() {
    reset();
    return &h_;
  }
  H release() { return std::exchange(h_, Traits::invalid()); }
  bool valid() const { return h_ != Traits::invalid(); }
  explicit operator bool() const { return valid(); }
  void reset(H h = Traits::invalid()) {
    if (valid()) Traits::close(h_);
    h_ = h;
  }

 private:
  H h_ = Traits::invalid();
};

struct PrinterTraits {
  static HANDLE invalid() { return nullptr; }
  static void close(HANDLE h) { ClosePrinter(h); }
};
struct RegKeyTraits {
  static HKEY invalid() { return nullptr; }
  static void close(HKEY h) { RegCloseKey(h); }
};
struct ServiceTraits {
  static SC_HANDLE invalid() { return nullptr; }
  static void close(SC_HANDLE h) { CloseServiceHandle(h); }
};
struct KernelTraits {
  static HANDLE invalid() { return nullptr; }
  static void close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { CloseHandle(h); }
};
struct FindTraits {
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { FindClose(h); }
};
struct ModuleTraits {
  static HMODULE invalid() { return nullptr; }
  static void close(HMODULE h) { FreeLibrary(h); }
};
// A block from LocalAlloc, or one that a system call allocated for the caller to LocalFree (a
// security descriptor converted from text).
struct LocalTraits {
  static HLOCAL invalid() { return nullptr; }
  static void close(HLOCAL h) { LocalFree(h); }
};
struct SidTraits {
  static PSID invalid() { return nullptr; }
  static void close(PSID h) { FreeSid(h); }
};

// Device contexts and drawing objects. An object still selected into a context cannot be
// deleted: declare its guard before the context's, so that the context goes first.
struct DcTraits {
  static HDC invalid() { return nullptr; }
  static void close(HDC h) { DeleteDC(h); }
};
struct GdiObjectTraits {
  static HGDIOBJ invalid() { return nullptr; }
  static void close(HGDIOBJ h) { DeleteObject(h); }
};

using ScopedPrinter = Scoped<HANDLE, PrinterTraits>;
using ScopedDc = Scoped<HDC, DcTraits>;
using ScopedGdiObject = Scoped<HGDIOBJ, GdiObjectTraits>;
using ScopedKey = Scoped<HKEY, RegKeyTraits>;
using ScopedService = Scoped<SC_HANDLE, ServiceTraits>;
using ScopedKernelHandle = Scoped<HANDLE, KernelTraits>;
using ScopedFile = Scoped<HANDLE, FileTraits>;
using ScopedFind = Scoped<HANDLE, FindTraits>;  // a search of FindFirstFile
using ScopedModule = Scoped<HMODULE, ModuleTraits>;
using ScopedSid = Scoped<PSID, SidTraits>;
using LocalBlock = Scoped<HLOCAL, LocalTraits>;

// A block from the process heap (HeapAlloc); freed with HeapFree.
class HeapBlock {
 public:
  HeapBlock() = default;
  // Zero-filled block of `bytes`; check valid().
  explicit HeapBlock(size_t bytes) : p_(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)), size_(bytes) {}
  ~HeapBlock() { reset(); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  HeapBlock& operator=(HeapBlock&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  bool valid() const { return p_ != nullptr; }
  template <class T = BYTE>
  T* as() const {
    return static_cast<T*>(p_);
  }
  size_t size() const { return size_; }
  void* release() {
    size_ = 0;
    return std::exchange(p_, nullptr);
  }
  void reset() {
    if (p_) HeapFree(GetProcessHeap(), 0, p_);
    p_ = nullptr;
    size_ = 0;
  }

 private:
  void* p_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kit
