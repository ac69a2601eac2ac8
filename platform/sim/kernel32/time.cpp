// Calendar time of the simulated machine: conversions and the system time, which follows the
// virtual clock from a fixed start (1 June 2026, 08:00 UTC).
#include "../core/machine.h"
#include "../win/kernel32.h"

using namespace sim;

namespace {

constexpr uint64_t kTicksPerMs = 10000;  // FILETIME counts 100-nanosecond ticks
constexpr uint64_t kTicksPerDay = 86400ull * 1000 * kTicksPerMs;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Days from 1 January 1601 to the given date.
uint64_t daysSince1601(int year, int month, int day) {
  uint64_t n = 0;
  for (int y = 1601; y < year; ++y) n += leap(y) ? 366 : 365;
  for (int mo = 1; mo < month; ++mo) n += daysIn(year, mo);
  return n + static_cast<uint64_t>(day - 1);
}

}  // namespace

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime) {
  if (faulted("SystemTimeToFileTime")) return FALSE;
  if (!time || !fileTime || time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 || time->wMonth > 12 ||
      time->wDay < 1 || time->wDay > daysIn(time->wYear, time->wMonth) || time->wHour > 23 || time->wMinute > 59 ||
      time->wSecond > 59 || time->wMilliseconds > 999) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = daysSince1601(time->wYear, time->wMonth, time->wDay) * kTicksPerDay +
                   ((time->wHour * 60ull + time->wMinute) * 60ull + time->wSecond) * 1000 * kTicksPerMs +
                   time->wMilliseconds * kTicksPerMs;
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  if (!fileTime) return;
  uint64_t ticks = daysSince1601(2026, 6, 1) * kTicksPerDay + 8ull * 3600 * 1000 * kTicksPerMs + m().now() * kTicksPerMs;
  fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
  fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}
