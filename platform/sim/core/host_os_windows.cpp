// The Windows side of host_os.h (the Windows build of the simulated machine): LockFileEx on a
// file opened for sharing, a folder under GetTempPathW, and paths kept in UTF-16.
//
// This file calls the system itself, so it sees the system's declarations and none of the
// simulated machine's: it includes host_os.h and the standard library only.
#include <windows.h>

#include <random>

#include "host_os.h"

namespace sim::hostos {

namespace {
// Implements the file lock, the temporary folder and the path conversions with Win32 calls.
// TryLock opens the file once, keeps the handle and asks for the lock without waiting; the handle
// stays open until the object goes. Failures pass their error code through the message helper,
// which returns the system's text in UTF-8 without its closing period and line break, or the bare
// number when there is none.
std::string message(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  std::string out = wide.empty() ? "error " + std::to_string(code) : Utf8OfPath(std::filesystem::path(wide));
  return out;
}
}  // namespace

FileLock::~FileLock() { Close(); }

void FileLock::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

FileLock::Result FileLock::TryLock(const std::filesystem::path& file, Kind kind, bool create, std::string& error) {
  // -1 is also the value of INVALID_HANDLE_VALUE, so it can stand for "not open".
  if (handle_ == -1) {
    HANDLE h = CreateFileW(file.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (!create && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) return Result::Missing;
      error = "cannot open " + Utf8OfPath(file) + ": " + message(code);
      return Result::Failed;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
  }
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == Kind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  // Locks one byte at offset 0. Every holder has to use this same range for the locks to exclude
  // each other, and it works on an empty file because a range may lie past the end.
  if (LockFileEx(reinterpret_cast<HANDLE>(handle_), flags, 0, 1, 0, &at)) return Result::Locked;
  DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Result::Busy;
  error = "cannot lock " + Utf8OfPath(file) + ": " + message(code);
  return Result::Failed;
}

std::filesystem::path MakeTempFolder(const std::string& prefix, std::string& error) {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  // When the buffer is too small, GetTempPathW returns the length it needs, so a large value is a
  // failure too.
  if (n == 0 || n > MAX_PATH) {
    error = "cannot make a temporary folder: " + message(GetLastError());
    return {};
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder =
        std::filesystem::path(std::wstring(base, n)) / (PathFromUtf8(prefix).wstring() + L"-" + std::to_wstring(random()));
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // Only a taken name is worth another random number; with other errors a new name would not
    // help.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      error = "cannot make a temporary folder in " + Utf8OfPath(std::filesystem::path(std::wstring(base, n))) + ": " +
              message(GetLastError());
      return {};
    }
  }
  error = "cannot make a temporary folder: every name tried is taken";
  return {};
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and empty text gives 0 and an empty path.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return std::filesystem::path(wide);
}

std::string Utf8OfPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  // Measures first and converts second, as in PathFromUtf8.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace sim::hostos
