// The simulated machine's drawing, device mode, driver record and save dialog: the documented
// rules that the kit's code relies on.
#include <cstring>
#include <string>

#include "common/handles.h"
#include "kit_test.h"
#include "platform/sim/user32/dialogs_store.h"
#include "platform/sim/gdi32/gdi_store.h"

using kittest::KitTest;
namespace sp = sim::spooler;

namespace {

// Checks the simulated GDI, printer driver and save dialog calls through the ordinary Win32
// functions, so that tests of other code can depend on them. SetUp gives the machine one driver,
// one printer using it, and a loaded module holding a small bitmap. The tests then follow the
// Win32 call sequences: select and restore an object, open a document and a page before drawing,
// or measure a record before reading it. Printed output is read back from the simulated machine's
// job record.
class DrawingSimTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    sp::Driver driver;
    driver.name = u"Plotter";
    driver.driverPath = u"PLOT.DLL";
    driver.dataFile = u"C:\\Data\\PLOT.GPD";  // stored with a folder: given back as stored
    driver.configFile = u"PLOTUI.DLL";
    driver.dependentFiles = {u"A.INI", u"B.DLL"};
    sp::addDriver(machine(), driver);
    sp::Printer printer;
    printer.name = u"Plotter";
    printer.portName = u"LPT1:";
    printer.driverName = u"Plotter";
    sp::addPrinter(machine(), printer);
    sim::Module mod;
    mod.name = u"art.dll";
    // The module has to count as loaded, because the tests reach it with GetModuleHandleA and
    // never load it themselves.
    mod.loadCount = 1;
    // A 2 x 2 bitmap with 24 bits per pixel, bottom-up rows padded to four bytes.
    std::string dib(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 24;
    // A row is 2 pixels of 3 bytes, 6 in all, padded to 8. The explicit length is required because
    // the literals contain zero bytes, at which a plain string conversion would stop.
    dib += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
    // The key is the resource number: MAKEINTRESOURCEA(7) finds this bitmap, and 8 is the number
    // the tests use for one that is missing.
    mod.bitmaps[7] = dib;
    machine().modules[mod.name] = mod;
  }
  // The caller owns the handle and has to close it, for example through kit::ScopedPrinter. EXPECT
  // is used since ASSERT cannot return from a function that yields a value.
  HANDLE openPrinter() {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterA(const_cast<LPSTR>("Plotter"), &h, nullptr));
    return h;
  }
};

TEST_F(DrawingSimTest, SelectedObjectsCannotBeDeleted) {
  kit::ScopedDc memory(CreateCompatibleDC(nullptr));
  ASSERT_TRUE(memory);
  HGDIOBJ bitmap = LoadImageA(GetModuleHandleA("art.dll"), MAKEINTRESOURCEA(7), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // The earlier bitmap is kept because selecting it again is how the test releases its own bitmap;
  // only then does DeleteObject succeed.
  HGDIOBJ previous = SelectObject(memory.get(), bitmap);
  ASSERT_NE(previous, nullptr);
  kit::ScopedDc other(CreateCompatibleDC(nullptr));
  EXPECT_EQ(SelectObject(other.get(), bitmap), nullptr) << "a bitmap goes into one context at a time";
  EXPECT_FALSE(DeleteObject(bitmap)) << "an object still selected cannot be deleted";
  EXPECT_EQ(SelectObject(memory.get(), previous), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));

  LOGFONTA lf{};
  lf.lfHeight = 150;
  HGDIOBJ font = CreateFontIndirectA(&lf);
  ASSERT_NE(SelectObject(memory.get(), font), nullptr);
  EXPECT_FALSE(DeleteObject(font));
  // The second way to release an object: the font is never deselected, and it becomes deletable
  // once its context is gone.
  memory.reset();  // deleting the context lets go of the font
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(LoadImageA(GetModuleHandleA("art.dll"), MAKEINTRESOURCEA(8), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(DrawingSimTest, PrinterContextsRecordOnlyInsideAPage) {
  kit::ScopedDc dc(CreateDCA("Plotter", "Plotter", nullptr, nullptr));
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc.get(), LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc.get(), PHYSICALOFFSETX), 100);
  EXPECT_FALSE(TextOutA(dc.get(), 0, 0, "x", 1)) << "no page is open";
  // The output file lies in a folder that does not exist, so StartDoc fails. The same context and
  // record are used again below with a null output, which shows that the failure leaves the
  // context usable.
  DOCINFOA doc{sizeof(DOCINFOA), "doc", "C:\\NoSuchFolder\\out.prn", nullptr, 0};
  EXPECT_EQ(StartDocA(dc.get(), &doc), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  doc.lpszOutput = nullptr;
  int job = StartDocA(dc.get(), &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc.get()), 0);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc.get(), &tm));
  // The default font is Arial at 12 points: an em of 100 pixels at 600 dpi, in a cell of 112.
  EXPECT_EQ(tm.tmHeight, 112);
  EXPECT_EQ(tm.tmInternalLeading, 12);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc.get(), "Wi", 2, &size));
  EXPECT_EQ(size.cx, 95 + 22) << "Arial's advance widths: W 1933, i 455 of an em of 2048";
  EXPECT_EQ(size.cy, 112);
  EXPECT_TRUE(TextOutA(dc.get(), 5, 6, "Wi", 2));
  EXPECT_GT(EndPage(dc.get()), 0);
  EXPECT_GT(EndDoc(dc.get()), 0);
  const sim::gdi::Job* last = machine().drawing().lastJob(u"Plotter");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(static_cast<int>(last->id), job);
  EXPECT_EQ(last->state, sim::gdi::Job::Printed);
  EXPECT_EQ(sim::gdi::describe(last->pages[0]), "text 5 6 height 112 weight 400 \"Wi\"\n");

  // A context deleted in the middle of a document abandons it.
  ASSERT_GT(StartDocA(dc.get(), &doc), 0);
  // Neither EndPage nor EndDoc was called for this second document, so the last job must be
  // Aborted, while the first one stayed Printed.
  dc.reset();
  EXPECT_EQ(machine().drawing().lastJob(u"Plotter")->state, sim::gdi::Job::Aborted);
}

TEST_F(DrawingSimTest, DriverRecordAndDeviceModeTakeTwoCalls) {
  kit::ScopedPrinter printer(openPrinter());
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverA(printer.get(), nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The record's strings are stored behind the fixed structure in the same block, so the size has
  // to exceed the structure alone.
  ASSERT_GT(needed, sizeof(DRIVER_INFO_3A));
  std::string block(needed, '\0');
  EXPECT_FALSE(GetPrinterDriverA(printer.get(), nullptr, 3, reinterpret_cast<LPBYTE>(block.data()), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterDriverA(printer.get(), nullptr, 3, reinterpret_cast<LPBYTE>(block.data()), needed, &needed));
  // The pointers in info lead into block, so block must stay alive and unchanged while they are
  // used; info->pName is still needed for CreateDCA near the end.
  const auto* info = reinterpret_cast<const DRIVER_INFO_3A*>(block.data());
  EXPECT_EQ(info->cVersion, 3u);
  EXPECT_STREQ(info->pEnvironment, "Windows NT x86") << "a 32-bit caller gets its own environment";
  EXPECT_STREQ(info->pDriverPath, "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\PLOT.DLL");
  EXPECT_STREQ(info->pDataFile, "C:\\Data\\PLOT.GPD");
  EXPECT_EQ(info->pHelpFile, nullptr);
  // The dependent files are strings laid end to end, so the next one starts just past the
  // terminator of the one before.
  const char* second = info->pDependentFiles + std::strlen(info->pDependentFiles) + 1;
  EXPECT_STREQ(info->pDependentFiles, "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\A.INI");
  EXPECT_STREQ(second, "C:\\WINDOWS\\system32\\spool\\drivers\\W32X86\\3\\B.DLL");
  EXPECT_EQ(second[std::strlen(second) + 1], 0) << "the list ends with an empty string";

  struct Case {
    const char* environment;
    DWORD level;
    DWORD error;
  } failures[] = {{"Windows x64", 3, ERROR_UNKNOWN_PRINTER_DRIVER},
                  {"Windows 4.0", 3, ERROR_INVALID_ENVIRONMENT},
                  {nullptr, 99, ERROR_INVALID_LEVEL}};
  for (const Case& c : failures) {
    EXPECT_FALSE(GetPrinterDriverA(printer.get(), const_cast<LPSTR>(c.environment), c.level,
                                   reinterpret_cast<LPBYTE>(block.data()), needed, &needed));
    EXPECT_EQ(GetLastError(), c.error) << (c.environment ? c.environment : "null");
  }

  // A mode of 0 asks only for the number of bytes. The later call with DM_OUT_BUFFER fills a
  // buffer of that size.
  LONG size = DocumentPropertiesA(nullptr, printer.get(), const_cast<LPSTR>("Plotter"), nullptr, nullptr, 0);
  ASSERT_GT(size, static_cast<LONG>(sizeof(DEVMODEA))) << "the driver keeps private bytes after the record";
  std::string mode(static_cast<size_t>(size), '\0');
  auto* dm = reinterpret_cast<DEVMODEA*>(mode.data());
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer.get(), const_cast<LPSTR>("Plotter"), dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_STREQ(reinterpret_cast<const char*>(dm->dmDeviceName), "Plotter");
  EXPECT_EQ(dm->dmSize + dm->dmDriverExtra, size);
  EXPECT_EQ(dm->dmPrintQuality, 600);

  // The device is set to 300 dpi so that the 1200 read below can only come from the device mode.
  machine().drawing().devices[u"Plotter"].dpiX = 300;
  dm->dmPrintQuality = 1200;  // a device mode naming a resolution sets the context's
  kit::ScopedDc dc(CreateDCA(info->pName, "Plotter", nullptr, dm));
  EXPECT_EQ(GetDeviceCaps(dc.get(), LOGPIXELSX), 1200);
}

TEST_F(DrawingSimTest, SaveDialogFailures) {
  char file[8] = "*.prn";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_DIALOGFAILURE)) << "nobody answers";
  // The chosen path has 16 characters and needs 17 bytes with its terminator, but file holds 8.
  machine().dialogs().chooseFile(u"C:\\long-name.prn");
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The structure size is now wrong as well, and that is the error reported.
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
