// The installer command-line parser: modes, values, field limits and result codes. These tests
// need no spooler state and also run under Wine.
#include <string>

#include "dravo_test_util.h"

using namespace dravotest;

namespace {

class ParserTest : public kittest::KitTest {
 protected:
  void TearDown() override {
    p.Release();
    KitTest::TearDown();
  }
  // One object serves all the runs of a test, and its records are not cleared in between, so a
  // later check can see values left by an earlier line.
  Parse p;
};

// The mode is compared only when the result is PVX_OK; the 0 in the failing rows is a filler.
struct ModeCase {
  const char16_t* line;
  DWORD result;
  DWORD mode;
};

TEST_F(ParserTest, SelectsTheModeOfEachOptionSet) {
  // The set of options picks the mode: /t alone checks a port, /t with /q adds a printer, and the
  // four port options with /q both create the port and add the printer. /td only adds a bit to a
  // mode that something else has selected, so it fails on its own.
  const ModeCase cases[] = {
      {u"/t LPT1: /q Office", PVX_OK, PVX_MODE_ADD},
      {u"/tc IP_10.0.0.5 /ts 10.0.0.5 /tq lp /tt TCPIP /q Office", PVX_OK, PVX_MODE_ADD | PVX_MODE_CREATE_PORT},
      {u"/tc IP_10.0.0.5 /ts 10.0.0.5 /tq lp /tt LPR", PVX_OK, PVX_MODE_CREATE_PORT},
      {u"/u /p Plotter", PVX_OK, PVX_MODE_DELETE},
      {u"/u ", PVX_OK, PVX_MODE_DELETE_ALL},
      {u"/u /d Model", PVX_OK, PVX_MODE_DELETE_ALL},
      {u"/t LPT1:", PVX_OK, PVX_MODE_CHECK_PORT},
      {u"/t LPT1: /g /lx list.xml", PVX_OK, PVX_MODE_CHECK_PORT},
      {u"/p Plotter", PVX_OK, PVX_MODE_CHECK_PRINTER},
      {u"/s Share", PVX_OK, PVX_MODE_CHECK_SHARE},
      {u"/g", PVX_OK, PVX_MODE_G},
      {u"/lx C:\\queues.xml", PVX_OK, PVX_MODE_LIST},
      {u"/v /lx C:\\queues.xml", PVX_OK, PVX_MODE_LIST | PVX_MODE_V},
      {u"/tp LPT2:", PVX_OK, PVX_MODE_TP},
      {u"/tp LPT2: /td", PVX_OK, PVX_MODE_TP | PVX_MODE_TD},
      {u"/tc a /ts b /tq c /tt SMB /td", PVX_OK, PVX_MODE_CREATE_PORT | PVX_MODE_TD},
      // Nothing selected.
      {u"", PVX_BAD_COMMAND_LINE, 0},
      {u"/v", PVX_BAD_COMMAND_LINE, 0},
      {u"/td", PVX_BAD_COMMAND_LINE, 0},
      {u"/h server", PVX_BAD_COMMAND_LINE, 0},
      {u"/g /d Model", PVX_BAD_COMMAND_LINE, 0},
      {u"/lx list.xml /f", PVX_BAD_COMMAND_LINE, 0},
      // Options that exclude each other.
      {u"/m Old /u ", PVX_BAD_COMMAND_LINE, 0},
      {u"/t P /q Q /u ", PVX_BAD_COMMAND_LINE, 0},
      {u"/t P /q Q /e /r", PVX_BAD_COMMAND_LINE, 0},
  };
  for (const auto& c : cases) {
    // Reset for each line, because /v starts from the caller's value and would carry bits over
    // from the line before.
    p.mode = 0;
    EXPECT_EQ(p.Run(c.line), c.result) << kittest::utf8(Wide(c.line));
    if (c.result == PVX_OK) {
      EXPECT_EQ(p.mode, c.mode) << kittest::utf8(Wide(c.line));
    }
  }
}

TEST_F(ParserTest, MissingValuesGiveTheCodeOfTheirField) {
  // The code depends on the mode as well as on the option: an empty /p is PVX_BAD_PRINTER_NAME
  // when checking a printer but PVX_BAD_COMMAND_LINE when adding or deleting. Port types compare
  // with case, so "tcpip" is refused where "TCPIP" is accepted.
  const ModeCase cases[] = {
      {u"/t /q Office", PVX_PORT_NAME_MISSING, 0},
      {u"/t LPT1: /q ", PVX_QUEUE_NAME_MISSING, 0},
      {u"/t LPT1: /q Q /p ", PVX_BAD_COMMAND_LINE, 0},
      {u"/t LPT1: /q Q /d ", PVX_BAD_COMMAND_LINE, 0},
      {u"/t LPT1: /q Q /l ", PVX_BAD_LANGUAGE, 0},
      {u"/t LPT1: /q Q /h ", PVX_BAD_SERVER_NAME, 0},
      {u"/tc /ts s /tq q /tt LPR", PVX_PORT_NAME_MISSING, 0},
      {u"/tc a /ts /tq q /tt LPR", PVX_PORT_SERVER_MISSING, 0},
      {u"/tc a /ts s /tq /tt LPR", PVX_PORT_QUEUE_MISSING, 0},
      {u"/tc a /ts s /tq q /tt ", PVX_PORT_NAME_MISSING, 0},
      {u"/tc a /ts s /tq q /tt tcpip", PVX_BAD_PORT_TYPE, 0},
      {u"/tc a /ts s /tq q /tt IPX", PVX_BAD_PORT_TYPE, 0},
      {u"/u /p ", PVX_BAD_COMMAND_LINE, 0},
      {u"/tp ", PVX_BAD_COMMAND_LINE, 0},
      {u"/t ", PVX_PORT_NAME_MISSING, 0},
      {u"/p ", PVX_BAD_PRINTER_NAME, 0},
      {u"/s", PVX_BAD_SHARE_NAME, 0},
      {u"/lx ", PVX_BAD_COMMAND_LINE, 0},
      {u"/m ", PVX_BAD_COMMAND_LINE, 0},
  };
  for (const auto& c : cases) {
    // A recognisable value that a failed parse must leave alone. This holds for these lines
    // because none of them has /v, which writes the mode early.
    p.mode = 0x5555;
    EXPECT_EQ(p.Run(c.line), c.result) << kittest::utf8(Wide(c.line));
    EXPECT_EQ(p.mode, 0x5555u) << "the mode variable is written only on success: " << kittest::utf8(Wide(c.line));
  }
}

TEST_F(ParserTest, AddModeFillsThePrinterRecord) {
  ASSERT_EQ(p.Run(u"/t LPT1: /q Office Queue /p \"Big Plotter\" /d Ryn 500 /s Plot /l FR /h srv01 /f"), PVX_OK);
  EXPECT_EQ(S(p.printer.PortName), u"LPT1:");
  EXPECT_EQ(S(p.printer.QueueName), u"OfficeQueue");
  EXPECT_EQ(S(p.printer.PrinterName), u"Big Plotter");
  EXPECT_EQ(S(p.printer.DriverName), u"Ryn500");
  EXPECT_EQ(S(p.printer.ShareName), u"Plot");
  EXPECT_EQ(S(p.printer.Language), u"FR");
  EXPECT_EQ(S(p.printer.ServerName), u"srv01");
  // /s gives the shared bit and /f the default bit; the RAW-only bit is there because /e is not on
  // the line.
  EXPECT_EQ(p.printer.Flags, PVX_FLAG_SHARED | PVX_FLAG_DEFAULT | PVX_FLAG_RAW_ONLY);
}

TEST_F(ParserTest, QuotesKeepBlanksAndDropTheTextAroundThem) {
  ASSERT_EQ(p.Run(u"/p Two Words"), PVX_OK);
  EXPECT_EQ(S(p.printer.PrinterName), u"TwoWords");
  // Once there is a pair of quotes only the text between them counts: x and y go, and the blank
  // before the closing quote stays.
  ASSERT_EQ(p.Run(u"/p x\"Two Words \"y"), PVX_OK);
  EXPECT_EQ(S(p.printer.PrinterName), u"Two Words ");
  // A single quote is no pair: blanks go, the quote stays.
  ASSERT_EQ(p.Run(u"/p Two \"Words"), PVX_OK);
  EXPECT_EQ(S(p.printer.PrinterName), u"Two\"Words");
}

TEST_F(ParserTest, RecordsAreWrittenButNeverCleared) {
  const char16_t keep[] = u"Caller Model";
  std::copy(std::begin(keep), std::end(keep), p.printer.DriverName);
  const char16_t share[] = u"OldShare";
  std::copy(std::begin(share), std::end(share), p.printer.ShareName);
  // Preset like the two names above, to show which of the caller's contents an add leaves alone
  // and which it changes.
  p.printer.Flags = PVX_FLAG_SECURE;
  ASSERT_EQ(p.Run(u"/t LPT1: /q Q /e"), PVX_OK);
  EXPECT_EQ(S(p.printer.DriverName), u"Caller Model");
  EXPECT_EQ(S(p.printer.ShareName), u"") << "without /s the add mode empties the share name";
  EXPECT_EQ(p.printer.Flags, PVX_FLAG_SECURE) << "/e clears only the RAW-only bit";

  // "/s" without a value still shares; the share name stays as the caller left it.
  std::copy(std::begin(share), std::end(share), p.printer.ShareName);
  // Without /s the add mode empties the share name, but with an empty /s it keeps the old one and
  // sets the shared bit, so the two lines are not interchangeable.
  ASSERT_EQ(p.Run(u"/t LPT1: /q Q /s"), PVX_OK);
  EXPECT_EQ(S(p.printer.ShareName), u"OldShare");
  EXPECT_TRUE(p.printer.Flags & PVX_FLAG_SHARED);
}

TEST_F(ParserTest, AValueRunningIntoTheNextOptionIsMissing) {
  const char16_t share[] = u"Kept";
  std::copy(std::begin(share), std::end(share), p.printer.ShareName);
  // "X" runs straight into "/q", so /s counts as having no value and the share name is kept, while
  // /q is still recognised and gets its own value.
  ASSERT_EQ(p.Run(u"/t LPT1: /sX/q Q"), PVX_OK);
  EXPECT_EQ(S(p.printer.ShareName), u"Kept");
  EXPECT_EQ(S(p.printer.QueueName), u"Q");
}

TEST_F(ParserTest, AnOptionTokenInsideAValueIsTakenForThatOption) {
  // "/s" inside the path ends the queue value and shares the printer.
  ASSERT_EQ(p.Run(u"/t LPT1: /q C:/share/x"), PVX_OK);
  EXPECT_EQ(S(p.printer.QueueName), u"C:");
  EXPECT_TRUE(p.printer.Flags & PVX_FLAG_SHARED);
  // Only the first occurrence of a token counts.
  ASSERT_EQ(p.Run(u"/p First /p Second"), PVX_OK);
  // The second "/p" neither ends the value nor replaces it; it becomes part of the text, and the
  // blanks around it are dropped.
  EXPECT_EQ(S(p.printer.PrinterName), u"First/pSecond");
}

TEST_F(ParserTest, LanguageKeepsUpToThreeLettersAndCutsLongerToTwo) {
  // Three letters are kept whole, but four are cut to two and not to three: "ENGL" gives "EN", not
  // "ENG".
  ASSERT_EQ(p.Run(u"/t LPT1: /q Q /l USA"), PVX_OK);
  EXPECT_EQ(S(p.printer.Language), u"USA");
  ASSERT_EQ(p.Run(u"/t LPT1: /q Q /l ENGL"), PVX_OK);
  EXPECT_EQ(S(p.printer.Language), u"EN");
}

TEST_F(ParserTest, FixedFieldsKeepOneCharacterLessThanTheirLength) {
  // A port name of 63 characters fits exactly. The longer line further down has 65 and is cut to
  // the same 63, with no error to tell the caller.
  u16string port63(63, u'p'), port64(64, u'p');
  ASSERT_EQ(p.Run(u"/t " + port63), PVX_OK);
  EXPECT_EQ(S(p.printer.PortName), port63);
  ASSERT_EQ(p.Run(u"/t " + port64 + u"X"), PVX_OK);
  EXPECT_EQ(S(p.printer.PortName), port63);

  u16string printer(230, u'n');
  ASSERT_EQ(p.Run(u"/p " + printer), PVX_OK);
  EXPECT_EQ(S(p.printer.PrinterName), printer.substr(0, 219));
  u16string server(48, u's'), queue(40, u'q');
  // One character over the server limit and eight over that of the queue: 49 is cut to 48, and 40
  // to 32.
  ASSERT_EQ(p.Run(u"/tc c /ts " + server + u"X /tq " + queue + u" /tt LPR"), PVX_OK);
  EXPECT_EQ(S(p.port.Server), server);
  EXPECT_EQ(S(p.port.Queue), queue.substr(0, 32));
}

TEST_F(ParserTest, RawValuesOver259CharactersAreRefused) {
  // The limit applies to the raw text, blank included: 1 + 258 = 259 still passes, and one more
  // letter makes 260. Unlike the fixed fields, a value over this limit is refused, not cut.
  u16string fits(258, u'a');  // with its leading blank the raw value holds 259 characters
  ASSERT_EQ(p.Run(u"/lx " + fits), PVX_OK);
  EXPECT_EQ(S(p.list), fits);
  EXPECT_EQ(p.Run(u"/lx " + fits + u"a"), PVX_BAD_COMMAND_LINE);
  EXPECT_EQ(S(p.list), fits) << "nothing is cut and stored";
}

TEST_F(ParserTest, PortCreationFillsThePortRecordAndThePrinterPort) {
  ASSERT_EQ(p.Run(u"/tc IP_10.1.2.3 /ts 10.1.2.3 /tq raw /tt TCPIP /q Office"), PVX_OK);
  EXPECT_EQ(p.port.Type, PVX_PORT_TCPIP);
  EXPECT_EQ(S(p.port.Name), u"IP_10.1.2.3");
  EXPECT_EQ(S(p.port.Server), u"10.1.2.3");
  EXPECT_EQ(S(p.port.Queue), u"raw");
  // The name given with /tc goes into both records, so the printer being added is attached to the
  // port being created.
  EXPECT_EQ(S(p.printer.PortName), u"IP_10.1.2.3");
  ASSERT_EQ(p.Run(u"/tp LPT3:"), PVX_OK);
  // /tp puts its port into the port record as well, not into a field of its own.
  EXPECT_EQ(S(p.port.Name), u"LPT3:");
}

TEST_F(ParserTest, DeleteAndListFillTheirBuffers) {
  ASSERT_EQ(p.Run(u"/u /p \"Old Plotter\""), PVX_OK);
  // The printer to delete arrives in the target buffer, the one that also holds the printer to
  // modify.
  EXPECT_EQ(S(p.target), u"Old Plotter");
  ASSERT_EQ(p.Run(u"/lx \"C:\\My Lists\\q.xml\""), PVX_OK);
  EXPECT_EQ(S(p.list), u"C:\\My Lists\\q.xml");
}

TEST_F(ParserTest, VerboseWritesTheModeBackAtOnce) {
  p.mode = 0x1;
  EXPECT_EQ(p.Run(u"/v"), PVX_BAD_COMMAND_LINE);
  // /v adds its bit to the caller's value and stores the result before the rest of the line is
  // judged: 0x1 with 0x40 gives 0x41, even though the parse then fails.
  EXPECT_EQ(p.mode, 0x41u);
  p.mode = 0x1;
  ASSERT_EQ(p.Run(u"/v /g"), PVX_OK);
  // The same start as above, with the bit of /g on top: 0x41 and 0x400 give 0x441.
  EXPECT_EQ(p.mode, 0x441u);
}

// With "/v" the mode starts from the caller's variable, so its bits can select a filling whose
// options are not on the line: those values are missing, never read from elsewhere.
TEST_F(ParserTest, VerboseWithCallerBitsAsksOnlyForOptionsThatArePresent) {
  // The preset bit makes the parser ask for the /tc values although the line holds only /g, so the
  // port name is reported as missing.
  p.mode = PVX_MODE_CREATE_PORT;
  EXPECT_EQ(p.Run(u"/v /g"), PVX_PORT_NAME_MISSING);
  EXPECT_EQ(p.mode, PVX_MODE_CREATE_PORT | PVX_MODE_V);
  // Set anew before each run, as the one before has stored its own bits in the variable.
  p.mode = PVX_MODE_ADD;
  EXPECT_EQ(p.Run(u"/v /t LPT1:"), PVX_QUEUE_NAME_MISSING);
  p.mode = PVX_MODE_LIST;
  EXPECT_EQ(p.Run(u"/v /g"), PVX_BAD_COMMAND_LINE);
}

TEST_F(ParserTest, ModifyOfAnUnknownPrinterIsABadPrinterName) {
  EXPECT_EQ(p.Run(u"/m \"No Such Printer 7\" /p New"), PVX_BAD_PRINTER_NAME);
  // The target is stored before the printer is looked up, so it is filled even when the result is
  // an error.
  EXPECT_EQ(S(p.target), u"No Such Printer 7");
}

TEST_F(ParserTest, NullArgumentsAreRefusedNotFollowed) {
  // Each mode needs only the buffers it fills: /p requires the printer record and /lx the list
  // buffer, while /g succeeds with all of them null. The mode pointer is required even for /g, and
  // a null command line counts as a bad one.
  DWORD mode = 0;
  EXPECT_EQ(ParseCommandLine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &mode), PVX_BAD_COMMAND_LINE);
  EXPECT_EQ(ParseCommandLine(Wide(u"/g"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(ParseCommandLine(Wide(u"/p X"), nullptr, nullptr, nullptr, nullptr, nullptr, &mode), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(ParseCommandLine(Wide(u"/lx f"), nullptr, nullptr, nullptr, nullptr, nullptr, &mode), PVX_INVALID_ARGUMENT);
  EXPECT_EQ(ParseCommandLine(Wide(u"/g"), nullptr, nullptr, nullptr, nullptr, nullptr, &mode), PVX_OK);
  EXPECT_EQ(mode, PVX_MODE_G);
}

}  // namespace
