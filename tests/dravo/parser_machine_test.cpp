// The parser where it meets the spooler (modify mode) and where its own calls fail.
#include "dravo_test_util.h"

using namespace dravotest;

namespace {

class ParserOnMachine : public kittest::KitTest {
 protected:
  // The base SetUp goes first, as it prepares the machine to which the printer is added. Modify
  // mode needs a printer that exists, and this is the only one the fixture adds.
  void SetUp() override {
    KitTest::SetUp();
    sim::spooler::Printer printer;
    printer.name = u"Office Plotter";
    printer.portName = u"LPT1:";
    sim::spooler::addPrinter(machine(), printer);
  }
  void TearDown() override {
    p.Release();
    KitTest::TearDown();
  }
  Parse p;
};

TEST_F(ParserOnMachine, ModifyFillsTheTargetAndTheRecord) {
  // A bit the command line does not touch, preset to show that modify mode adds to the caller's
  // flags and does not replace them.
  p.printer.Flags = PVX_FLAG_SECURE;
  ASSERT_EQ(p.Run(u"/m \"Office Plotter\" /p New Name /t LPT2: /q Q2 /h srv /l DE /s NewShare /f /e"), PVX_OK);
  EXPECT_EQ(p.mode, PVX_MODE_MODIFY);
  EXPECT_EQ(S(p.target), u"Office Plotter");
  // Blanks outside quotes are dropped, so "New Name" becomes "NewName", while the quoted target
  // keeps its blank.
  EXPECT_EQ(S(p.printer.PrinterName), u"NewName");
  EXPECT_EQ(S(p.printer.PortName), u"LPT2:");
  EXPECT_EQ(S(p.printer.QueueName), u"Q2");
  EXPECT_EQ(S(p.printer.ServerName), u"srv");
  EXPECT_EQ(S(p.printer.Language), u"DE");
  EXPECT_EQ(S(p.printer.ShareName), u"NewShare");
  EXPECT_EQ(p.printer.Flags, PVX_FLAG_SECURE | PVX_FLAG_SHARED | PVX_FLAG_DEFAULT) << "/e leaves the flags";

  const char16_t keep[] = u"Kept";
  std::copy(std::begin(keep), std::end(keep), p.printer.ShareName);
  p.printer.Flags = 0;
  ASSERT_EQ(p.Run(u"/m \"Office Plotter\" /d Other Model"), PVX_OK);
  EXPECT_EQ(S(p.printer.ShareName), u"Kept") << "without /s the share name is left as it was";
  // Without /e or /r the RAW-only bit is set, even from flags of 0.
  EXPECT_EQ(p.printer.Flags, PVX_FLAG_RAW_ONLY);
  EXPECT_EQ(p.Run(u"/m \"Office Plotter\" /e /r"), PVX_BAD_COMMAND_LINE);
}

TEST_F(ParserOnMachine, ModifyNeedsAnExistingPrinterOfExactlyThatName) {
  EXPECT_EQ(p.Run(u"/m \"office plotter\""), PVX_BAD_PRINTER_NAME);
  EXPECT_EQ(p.Run(u"/m \"Office,Plotter\""), PVX_BAD_PRINTER_NAME);
  // A printer list that cannot be read gives the same code as an unknown printer, although
  // TestPrinterName itself tells the two apart.
  machine().failAlways("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(p.Run(u"/m \"Office Plotter\""), PVX_BAD_PRINTER_NAME);
}

TEST_F(ParserOnMachine, CheckModesFillTheFieldTheirExportTakes) {
  ASSERT_EQ(p.Run(u"/p \"Office Plotter\""), PVX_OK);
  EXPECT_TRUE(IsPrinterNameInUse(p.printer.PrinterName));
  ASSERT_EQ(p.Run(u"/t LPT1:"), PVX_OK);
  EXPECT_TRUE(IsPrintPortAlreadyExisting(p.printer.PortName));
  // The printer has no share, yet the answer is TRUE, because printer names count as taken share
  // names.
  ASSERT_EQ(p.Run(u"/s \"Office Plotter\""), PVX_OK);
  EXPECT_TRUE(IsShareNameInUse(p.printer.ShareName));
}

// Failing each platform call of a parse in turn gives a documented code and leaks nothing.
TEST_F(ParserOnMachine, FailingAnyCallGivesADocumentedCode) {
  const u16string line = u"/m \"Office Plotter\" /q Q /h srv";
  // A run without faults counts the calls; each later run then fails exactly one of them.
  machine().recordCalls(true);
  ASSERT_EQ(p.Run(line), PVX_OK);
  size_t calls = machine().callLog().size();
  ASSERT_GT(calls, 3u);
  for (size_t n = 1; n <= calls; ++n) {
    machine().clearFaults();
    machine().failNthCall(static_cast<int>(n), ERROR_NOT_ENOUGH_MEMORY);
    DWORD r = p.Run(line);
    // Unlike in the entry checks, PVX_OK is not accepted: no call made for this line may fail
    // unnoticed.
    EXPECT_TRUE(r == PVX_SYSTEM_ERROR || r == PVX_BAD_PRINTER_NAME) << "call " << n << " gave " << std::hex << r;
    // The parser's buffers must be given back before the leak check, or they could be counted as
    // leaks.
    p.Release();
    EXPECT_EQ(machine().leaks(), "") << "call " << n;
  }
}

TEST_F(ParserOnMachine, APositionTableThatCannotBeAllocatedIsASystemError) {
  machine().failCall("HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 1);
  // A value to recognise: the mode variable must come through the failure unchanged.
  p.mode = 7;
  EXPECT_EQ(p.Run(u"/g"), PVX_SYSTEM_ERROR);
  EXPECT_EQ(p.mode, 7u);
}

}  // namespace
