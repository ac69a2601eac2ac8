// No exception crosses the C boundary: the kit's own containers allocate through operator new,
// which this program makes throw std::bad_alloc at the nth allocation of an export's call, for
// every n the call reaches. Each export must answer with its documented failure value or its
// ordinary answer, and nothing may escape to the caller.
// The replacement operator new below allocates with malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "include/dravo.h"
#include "include/selvin.h"
#include "kit_test.h"
#include "platform/sim/winspool/driver_store.h"
#include "platform/sim/winspool/spooler_store.h"

namespace {
// Allocations left before the next one throws; negative: none throws.
long g_allocationsLeft = -1;
bool g_thrown = false;
}  // namespace

void* operator new(std::size_t bytes) {
  if (g_allocationsLeft == 0) {
    g_allocationsLeft = -1;  // one failure a run; what the export does next may allocate again
    g_thrown = true;
    throw std::bad_alloc();
  }
  if (g_allocationsLeft > 0) --g_allocationsLeft;
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// The library's nothrow allocations (a sort's temporary buffer) come from the same heap as the
// rest, since the deletes below free them all.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes ? bytes : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using kittest::KitTest;
namespace sp = sim::spooler;

namespace {

const char kInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\n"
    "[SourceDisksFiles]\r\ndrv.dll=1,..\\drv\r\n"
    "[INST]\r\nCopyFiles=@single.dll,LANG_UNILG\r\n"
    "[LANG_UNILG]\r\nryn_en.dll\r\nryn_de.dll\r\n";

class ExportExceptionsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    machine().writeFile(u"C:\\kit\\x86\\oemsetup.inf", kInf);
    sp::Driver d;
    d.name = u"Ryn A";
    d.environment = sp::kEnvX64;
    d.driverPath = u"ryn.dll";
    d.helpFile = u"ryn.hlp";
    d.dependentFiles = {u"ryn.dat"};
    sp::addDriver(machine(), d);
  }
};

TEST_F(ExportExceptionsTest, AnAllocationThatThrowsGivesTheDocumentedFailure) {
  char out[260];
  DWORD size = sizeof(out);
  std::string list;
  DWORD error = 0;
  // Where the simulated setup API runs out of memory itself, it fails the INF's open with
  // ERROR_WRONG_INF_STYLE, which the exports that open the INF pass on as documented.
  const long long kOpenFailed = ERROR_WRONG_INF_STYLE;
  struct Case {
    const char* name;
    long long failure;  // the export's documented answer when memory runs out
    std::function<long long()> call;
    long long alsoDocumented = -1;  // another documented failure the allocation can lead to
  } cases[] = {
      {"R_GetUnilgFiles", 0,
       [&] {
         size = sizeof(out);
         return (long long)R_GetUnilgFiles(nullptr, "INST", out, &size, "C:\\kit\\x86\\");
       },
       kOpenFailed},
      {"R_GetFileSrcDir86", 8, [&] { return (long long)R_GetFileSrcDir86(out, "drv.dll", "C:\\kit\\x86\\"); },
       kOpenFailed},
      {"R_DeleteDriverFiles", 0,
       [&] {
         list = "C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\ryn.dll\n";
         return (long long)R_DeleteDriverFiles(&list[0], "Ryn A", "Windows x64", 3, 0);
       }},
      {"R_DeleteDriver", 8, [&] { return (long long)R_DeleteDriver("Ryn Missing", "Windows x64", 3, 0); }},
      {"R_AddDriver", 0,
       [&] { return (long long)R_AddDriver(0, "Windows x64", 3, 0, "Ryn Model", 260, "C:\\kit\\x86\\", &error); }},
      {"R_CheckSystemFontA", 0, [&] { return (long long)R_CheckSystemFontA("Arial"); }},
      {"R_EnumRynPrinterDriversA", PVX_SYSTEM_ERROR,
       [&] {
         DWORD count = 0;
         return (long long)R_EnumRynPrinterDriversA("C:\\kit\\x86\\", out, &count, 64);
       },
       0},  // the folder could not be converted
  };
  for (const Case& c : cases) {
    long long ordinary = c.call();
    for (long n = 0;; ++n) {
      g_thrown = false;
      g_allocationsLeft = n;
      long long r = 0;
      bool escaped = false;
      try {
        r = c.call();
      } catch (...) {
        escaped = true;
      }
      g_allocationsLeft = -1;
      EXPECT_FALSE(escaped) << c.name << ": an exception crossed the boundary at allocation " << n;
      if (!g_thrown) break;  // the call made fewer than n allocations: every one has been tried
      EXPECT_TRUE(r == c.failure || r == ordinary || r == c.alsoDocumented) << c.name << " at allocation " << n << " gave " << r;
      if (std::string(c.name) == "R_AddDriver" && r == 0) {
        EXPECT_TRUE(error == 8 || error == 38 || error == kOpenFailed) << "allocation " << n << ": error " << error;
      }
    }
  }
}

}  // namespace
