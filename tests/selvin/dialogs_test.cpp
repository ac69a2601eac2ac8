// Selvin's wizard resources as the installer host finds them: the fifty dialog templates (ten
// pages in five languages), the attention icon and the logo.
//
// One description of the pages below is checked against three readings of the built resources:
//   - through the module, with FindResourceEx/LoadResource: natively the simulated machine
//     serving Selvin.res (windres' output for the native build), under Wine the built x64
//     Selvin.dll;
//   - natively, the raw entries of Selvin.res, and of a 32-bit PE image linked from the same .rc
//     by the x86 tool chain, read by a small PE resource-directory reader: there the exact set of
//     (id, language) pairs is checked too, so an English page filed under 1033 cannot pass.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "kit_test.h"
#if !KIT_ON_WINDOWS
#include "fixture_files.h"
#endif

namespace {

// ---- the pages as the host expects them ----

constexpr WORD kDialog = 5, kBitmap = 2, kIcon = 3, kGroupIcon = 14;

// These bits sit in the high half of a style word and mean the same for every window class. They
// are compared with the raw style words that parseDialog reads from a template.
constexpr DWORD kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsDisabled = 0x08000000;
constexpr DWORD kWsPopup = 0x80000000, kWsCaption = 0x00C00000, kWsSysMenu = 0x00080000, kWsGroup = 0x00020000;
constexpr DWORD kDsModalFrame = 0x80, kDsSetFont = 0x40;
// Low style bits belong to the window class: 0x2000 means multiline only on a button and 0x8
// multiple selection only on a list box. expectControl therefore looks at them only after checking
// the kind.
constexpr DWORD kBsMultiline = 0x2000, kLbsMultipleSel = 0x8, kLbsExtendedSel = 0x800;

// A kind settles both the window class and the type bits that expectControl checks. Several kinds
// share a class: Push, DefPush, Radio and Check are buttons, while Text, Line and Icon are
// statics. For Line, List and Edit no type bits are compared.
enum Kind { Push, DefPush, Text, Line, Icon, List, DropList, Edit, Radio, Check };
// The values are single bits, so a control can combine them. Hidden and Disabled are checked both
// ways on every control, so leaving one out is a claim too. Multiline counts only for Radio,
// MultiSel only for List, and Group only demands that the style is there.
enum Flags : unsigned { None = 0, Hidden = 1, Disabled = 2, Multiline = 4, Group = 8, MultiSel = 16 };

struct ControlSpec {
  int id;
  Kind kind;
  // The English text is also the key into Language::texts, so rewording it here without rewording
  // the key there makes the translated pages expect English.
  const char* text;  // English; "#8008" names an ordinal
  int x, y, cx, cy;
  unsigned flags = None;
};

struct PageSpec {
  const char* name;
  // Position i goes with kLanguages[i]: for "Printer ports", ids[1] = 10133 is the page in
  // language 1041. ids[0], the English id, also stands for the page as a whole where
  // expectedCaption, expectedControls and expectPage make exceptions.
  int ids[5];  // in the order of kLanguages
  int cx, cy;
  bool wizardFrame;  // the buttons, banner and lines every 332 x 218 page shares
  bool closeButton;  // the hidden "C" button of the frame
  // Only the page's own controls go here, since expectedControls adds the shared ones. Ids must
  // stay unique across both, because expectPage finds controls by id and rejects a repeated one;
  // their order in the list is not compared.
  std::vector<ControlSpec> controls;
};

struct Language {
  WORD id;
  const char* font;
  int pointSize;
  // A text with no entry is expected in English even on a translated page, as "Printer:" is in
  // 1041. The key is the text and not a control id, so one "Cancel" entry covers both the frame's
  // button and the one on the "Asian fonts" page.
  std::map<std::string, std::string> texts;  // English text -> this language's, where translated
};

// The order must match PageSpec::ids. Callers get the index by subtracting kLanguages.data() from
// a Language's address, so they have to pass references to these elements and never copies.
const std::vector<Language> kLanguages = {
    {2048, "MS Shell Dlg", 8, {}},
    {1041, "MS Mincho", 9,
     {{"&Next >", u8"次へ(&N) >"}, {"< &Back", u8"< 戻る(&B)"}, {"Cancel", u8"キャンセル"},
      {"Setup Type", u8"セットアップ タイプ"}, {"Printer(s)", u8"プリンタ"},
      {"Select your printer model and the port it will use.", u8"プリンタのモデルと使用するポートを選択してください。"},
      {"Model", u8"モデル"}, {"Edit Data", u8"データの編集"}, {"Sharing", u8"共有"}}},
    {2052, "SimHei", 9,
     {{"&Next >", u8"下一步(&N) >"}, {"< &Back", u8"< 上一步(&B)"}, {"Cancel", u8"取消"},
      {"Setup Type", u8"安装类型"}, {"Printer(s)", u8"打印机"},
      {"Select your printer model and the port it will use.", u8"请选择打印机型号及其使用的端口。"},
      {"Model", u8"型号"}, {"Edit Data", u8"编辑数据"}, {"Sharing", u8"共享"}}},
    {1028, "MingLiU", 9,
     {{"&Next >", u8"下一步(&N) >"}, {"< &Back", u8"< 上一步(&B)"}, {"Cancel", u8"取消"},
      {"Setup Type", u8"安裝類型"}, {"Printer(s)", u8"印表機"},
      {"Select your printer model and the port it will use.", u8"請選擇印表機型號及其使用的連接埠。"},
      {"Model", u8"型號"}, {"Edit Data", u8"編輯資料"}, {"Sharing", u8"共用"}}},
    {1042, "MS Sans Serif", 9, {}},  // the Korean set keeps the English texts: its font has no Hangul
};

const std::vector<ControlSpec> kFrame = {
    {1, DefPush, "&Next >", 215, 196, 50, 14},
    {12, Push, "< &Back", 165, 196, 50, 14},
    {9, Push, "Cancel", 272, 196, 50, 14},
    {52, Text, "", 0, 0, 332, 36},
    {1200, Text, "@10550,10551;1;0;;0,128,128", 0, 0, 332, 36},
    {1301, Line, "", 0, 36, 332, 1},
    {1300, Line, "", 42, 186, 289, 1},
    {7, Text, "", 2, 182, 40, 10, Hidden},
};
// Besides being hidden, it lies at y 225, below the 218 units of the page's height. "Connection
// type" has the frame but not this button.
const ControlSpec kCloseButton = {2, Push, "C", 164, 225, 50, 14, Hidden};

const char* const kAttention =
    "Attention: the upgrade of the driver will restart the print spooler service.\n"
    "All print jobs being processed before the restart will be lost.";

// Texts are compared character for character, so spelling, line feeds and trailing spaces are part
// of the expectation, such as the space that ends control 721's text. An edit here must go
// together with the same edit in the resources.
const std::vector<PageSpec> kPages = {
    {"Printer ports", {8006, 10133, 10131, 10132, 10144}, 210, 108, false, false,
     {{8084, Text, "Available port types:", 7, 7, 196, 9},
      {8086, List, "", 7, 20, 196, 59},
      {8083, DefPush, "New Port...", 59, 87, 66, 14},
      {2, Push, "Close", 137, 87, 66, 14}}},
    {"Upgrade choice", {8007, 10136, 10134, 10135, 10145}, 332, 218, true, true,
     {{50, Text, "This is IDC_PNTUPGR_TXT1", 10, 3, 298, 8},
      {51, Text, "This is IDC_PNTUPGR_TXT2", 17, 15, 270, 19},
      {8087, Text, "List of your printers using Ryn Tam", 17, 44, 298, 9},
      {8092, List, "", 55, 61, 182, 50, Disabled},
      {8088, Radio, "Install a new printer and upgrade printers using Ryn Tam driver", 17, 117, 311, 12, Hidden},
      {8089, Radio, "Upgrade printers using Ryn Tam driver", 17, 131, 311, 12, Hidden},
      {8090, Icon, "#8008", 13, 150, 20, 20, Hidden},
      {8091, Text, kAttention, 46, 152, 279, 27, Hidden}}},
    {"Connection type", {8011, 8014, 8012, 8013, 10146}, 332, 218, true, false,
     {{50, Text, "Setup Type", 10, 3, 220, 8},
      {51, Text, "Choose the setup type that best suits your needs.", 17, 15, 213, 19},
      {8103, Text,
       "Some marketing message to indicate that connecting with the back channel is a good idea. "
       "It does not apply to the Mox and PS3 families.",
       7, 42, 318, 26},
      {8105, Radio, "Enter the hostname or IP address of the printer controller.", 15, 73, 300, 21, Multiline},
      {8107, Edit, "", 43, 103, 135, 14},
      {8106, Radio, "There is no printer connected yet. Select the model from a list.", 15, 130, 300, 20, Multiline},
      {1302, Line, "", 0, 36, 332, 1}}},
    {"Setup type list", {10103, 10104, 10105, 10106, 10137}, 332, 218, true, true,
     {{50, Text, "Setup Type", 10, 3, 220, 8},
      {51, Text, "Choose the setup type that best suits your needs.", 17, 15, 213, 19},
      {901, Text, "", 17, 40, 293, 16},
      {8039, List, "", 15, 65, 300, 83}}},
    {"Printers to remove", {10107, 10108, 10109, 10110, 10138}, 332, 218, true, true,
     {{50, Text, "Printer(s)", 10, 3, 220, 8},
      {51, Text, "Select the printer(s) that you want to remove.", 17, 15, 213, 19},
      {719, Text, "Printer:", 34, 47, 148, 8},
      {8041, List, "", 31, 73, 268, 60, MultiSel},
      {8096, Icon, "#8008", 45, 148, 20, 20, Hidden},
      {8097, Text,
       "It is highly recommended to lose all the windows application before performing the driver upgrade process.",
       76, 149, 222, 30, Hidden}}},
    {"Model and port", {10111, 10112, 10113, 10114, 10139}, 332, 218, true, true,
     {{50, Text, "Select your printer model and the port it will use.", 10, 3, 220, 8},
      {51, Text, "", 17, 15, 213, 19},
      {720, Text, "Printer Model:", 17, 39, 218, 9},
      {721, Text, "To install a model with Asian fonts, click on the button below. ", 17, 49, 298, 18},
      {1005, List, "", 55, 67, 182, 46},
      {8077, Push, "Other...", 258, 87, 57, 14},
      {711, Text, "Please choose the appropriate printer port among the available ones: ", 17, 119, 298, 9},
      {719, Text, "Port:", 17, 132, 220, 9},
      {8038, DropList, "", 55, 145, 182, 56},
      {8076, Push, "Browse Port...", 17, 166, 91, 14},
      {8078, Push, "Add Port...", 121, 166, 91, 14},
      {8079, Push, "Configure Port...", 224, 166, 91, 14}}},
    {"Model to remove", {10115, 10116, 10117, 10118, 10140}, 332, 218, true, true,
     {{50, Text, "Model", 10, 3, 220, 8},
      {51, Text, "Select the model of printer you want to remove.", 17, 15, 213, 19},
      {719, Text, "Printer model:", 33, 56, 148, 8},
      {8039, List, "", 33, 80, 265, 60}}},
    {"Printer name and options", {10119, 10120, 10121, 10122, 10141}, 332, 218, true, true,
     {{50, Text, "Edit Data", 10, 3, 220, 8},
      {51, Text, "Enter requested data.", 17, 15, 213, 19},
      {711, Text,
       "This text is modifed by the 'szMsg' parameter.  You can reposition controls in this dialog and add "
       "static text fields.",
       17, 40, 298, 30},
      {719, Text, "Printer:", 15, 78, 80, 8},
      {301, Edit, "", 100, 75, 224, 12},
      {8068, Text, "Do you want to use this printer as the default printer?", 15, 96, 293, 12},
      {1001, Radio, "Yes", 15, 112, 70, 10, Group},
      {1002, Radio, "No", 15, 126, 70, 10},
      {8069, Text, "Would you like to print a test page?", 15, 140, 258, 10},
      {1003, Radio, "Yes", 15, 154, 70, 10, Group},
      {1004, Radio, "No", 15, 169, 70, 10},
      {712, Text, "", 178, 154, 154, 18}}},  // the English page only
    {"Sharing", {10123, 10124, 10125, 10126, 10142}, 332, 218, true, true,
     {{50, Text, "Sharing", 10, 3, 220, 8},
      {51, Text, "You can share the printer with other users on your network", 17, 15, 213, 19},
      {8067, Text, "Do you want to share the printer?", 10, 42, 298, 8},
      {8060, Radio, "No", 10, 55, 70, 10, Group},
      {8061, Radio, "Yes", 10, 69, 70, 10},
      {8054, Text, "Share Name:", 22, 81, 80, 24},
      {8055, Edit, "", 109, 79, 215, 12},
      {8062, Text,
       "Be aware that some MS-DOS workstations can not access to a shared printer if its name exceeds 8 characters.",
       109, 94, 215, 32},
      {8064, Text,
       "You may want to install additional drivers, so that the users do not have to find the print driver when "
       "they connect to the printer.",
       10, 129, 314, 24},
      {8065, Check, "For Windows x86 platforms", 10, 156, 218, 10},
      {8066, Check, "For Windows x64 platforms", 10, 170, 147, 10}}},
    {"Asian fonts", {10127, 10128, 10129, 10130, 10143}, 268, 153, false, false,
     {{8080, Text, "Choose your configuration of Asian fonts, installed in the printer :", 14, 15, 239, 27},
      {8077, Check, "Japanese", 43, 42, 211, 17},
      {8083, Check, "Traditional Chinese", 43, 68, 211, 17},
      {8084, Check, "Simplified Chinese", 43, 94, 211, 17},
      {1, DefPush, "OK", 76, 132, 50, 14},
      {2, Push, "Cancel", 142, 132, 50, 14}}},
};

// The caption of a page in a language: the wizard's name, except where the host's copies differ.
std::string expectedCaption(const PageSpec& page, WORD language) {
  // The exceptions are keyed by the page's English id whatever the language asked for. Page 10107,
  // for example, has an empty caption in 2048, while its 1041 copy, dialog 10108, has the wizard's
  // caption.
  const int english = page.ids[0];
  if (english == 8006) return "Printer Ports";
  if (english == 10127) return language == 1042 ? "InstallShield Wizard" : "Dialog";
  if (language == 2048 && (english == 10107 || english == 10111 || english == 10115)) return "";
  return "InstallShield Wizard";
}

// Every control a page carries in a language.
std::vector<ControlSpec> expectedControls(const PageSpec& page, WORD language) {
  // "Printer name and options" shows the sum: 12 controls of its own, 8 of the frame and the close
  // button make 21 in English, and 20 in the other languages, where control 712 is left out.
  std::vector<ControlSpec> all;
  for (const ControlSpec& c : page.controls)
    if (!(page.ids[0] == 10119 && c.id == 712 && language != 2048)) all.push_back(c);
  if (page.wizardFrame) all.insert(all.end(), kFrame.begin(), kFrame.end());
  if (page.closeButton) all.push_back(kCloseButton);
  return all;
}

// ---- a dialog template, read ----

std::string utf8Of(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate takes the next unit with it, and ++i keeps the loop from encoding that unit
    // again: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. One at the very end of the
    // string has no partner and goes through the three-byte branch.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Most of the Japanese and Chinese texts come this way: U+6B21 becomes E6 AC A1, the same
      // bytes as in the u8 literals they are compared with.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Little-endian reads within a byte range; `ok` turns false on the first read past its end.
struct Cursor {
  // Only a reference is held, so the string must outlive the cursor.
  const std::string& b;
  size_t pos = 0;
  // With the default of 0 every read fails, so each user sets it, here always to the size of the
  // string.
  size_t end = 0;
  bool ok = true;
  // A read that does not fit returns 0, leaves pos where it was and clears ok, which no method
  // sets again. Callers can thus read a run of fields and test ok once afterwards. The result has
  // 32 bits, so n may be at most 4.
  uint32_t read(int n) {
    if (pos + n > end || pos + n > b.size()) return ok = false, 0;
    uint32_t v = 0;
    // Going from the last byte to the first puts the first byte lowest: 2C 01 gives 0x012C, which
    // is 300.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[pos + i]);
    pos += n;
    return v;
  }
  uint16_t word() { return uint16_t(read(2)); }
  uint32_t dword() { return read(4); }
  // Rounds pos up to a multiple of `to`, counted from base: with base 0 and to 4, 30 becomes 32
  // and 32 stays. The mask works only for powers of two. The end is not checked here; the next
  // read does that.
  void align(size_t base, size_t to) { pos = base + ((pos - base + to - 1) & ~(to - 1)); }
  std::u16string text() {
    std::u16string s;
    // The terminating zero is consumed but not stored. A failed read also returns 0, so text that
    // runs into the end stops there with ok false.
    for (uint16_t c = word(); ok && c != 0; c = word()) s.push_back(char16_t(c));
    return s;
  }
  // A name, class or title field: empty, 0xFFFF and an ordinal ("#n"), or text.
  std::string nameOrOrdinal(bool isClass = false) {
    // The first word decides the form of the field. Since a failed read gives 0, a field beyond
    // the end looks empty, and only ok tells the two apart.
    uint16_t first = word();
    if (first == 0) return "";
    if (first == 0xFFFF) {
      uint16_t n = word();
      if (isClass) {
        // Templates write the six standard window classes as the ordinals 0x80 to 0x85, so FFFF
        // 0082 reads as "Static". In a title field the same number stays an ordinal, hence the
        // isClass argument.
        static const char* const kClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
        if (n >= 0x80 && n <= 0x85) return kClasses[n - 0x80];
      }
      return "#" + std::to_string(n);
    }
    // The word just read was the text's first character, so the cursor steps back for text() to
    // read it again.
    pos -= 2;
    return utf8Of(text());
  }
};

// Both template formats are brought to this one form. The id is 32 bits wide because extended
// items store it so; the classic format's 16 bits are widened.
struct Control {
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::string cls, text;
};

struct Dialog {
  bool extended = false;
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, cls, caption, font;
  // This and font keep their empty defaults when the template's style lacks DS_SETFONT.
  int pointSize = 0;
  std::vector<Control> controls;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX with its items; false when the bytes end too soon.
bool parseDialog(const std::string& bytes, Dialog* d) {
  Cursor c{bytes, 0, bytes.size()};
  // An extended template starts with the words 1 and 0xFFFF where a classic one has its style. The
  // test moves the cursor by one or two words depending on the first, so the position is set back
  // before the real reading starts.
  d->extended = c.word() == 1 && c.word() == 0xFFFF;
  c.pos = 0;
  int count = 0;
  if (d->extended) {
    c.dword();  // version and signature
    c.dword();  // help id
    d->exStyle = c.dword();
    d->style = c.dword();
  } else {
    // The two formats store style and extended style in opposite order, here and in each item
    // below.
    d->style = c.dword();
    d->exStyle = c.dword();
  }
  count = c.word();
  // Coordinates are signed 16-bit values; without the cast a position of -1 would read as 65535.
  d->x = int16_t(c.word());
  d->y = int16_t(c.word());
  d->cx = int16_t(c.word());
  d->cy = int16_t(c.word());
  d->menu = c.nameOrOrdinal();
  d->cls = c.nameOrOrdinal();
  d->caption = c.nameOrOrdinal();
  // The font fields exist only when the style has DS_SETFONT. Reading them regardless would eat
  // into the first control.
  if (d->style & kDsSetFont) {
    d->pointSize = c.word();
    if (d->extended) c.dword();  // weight, italic, character set
    d->font = utf8Of(c.text());
  }
  for (int i = 0; i < count && c.ok; ++i) {
    // Each item starts on a 4-byte boundary counted from the template's start, which is offset 0
    // here. The strings before it can end on an odd word, and without this step every field would
    // then be read two bytes early.
    c.align(0, 4);
    Control k;
    if (d->extended) {
      c.dword();  // help id
      k.exStyle = c.dword();
      k.style = c.dword();
    } else {
      k.style = c.dword();
      k.exStyle = c.dword();
    }
    k.x = int16_t(c.word());
    k.y = int16_t(c.word());
    k.cx = int16_t(c.word());
    k.cy = int16_t(c.word());
    k.id = d->extended ? c.dword() : c.word();
    k.cls = c.nameOrOrdinal(true);
    k.text = c.nameOrOrdinal();
    // The right side is evaluated first in C++17, so the count is added to a position already past
    // the count word. A count of zero leaves the cursor where the next item's alignment begins.
    c.pos += c.word();  // creation data
    d->controls.push_back(k);
  }
  // The skip over creation data moves pos without reading, so after the last control it could pass
  // the end with ok still true. The second condition catches that.
  return c.ok && c.pos <= bytes.size();
}

std::string lower(std::string s) {
  // The cast keeps bytes from 0x80 up from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
  return s;
}

// Checks one control against its description; the message names the dialog, language and id.
void expectControl(const Control& got, const ControlSpec& want, const std::string& expectedText, const std::string& where) {
  SCOPED_TRACE(where + " control " + std::to_string(want.id));
  // Text, Line and Icon fall through to "static". The comparison ignores case, as Windows does
  // with class names, because a template may spell the class out instead of using its ordinal.
  const char* cls = want.kind == Push || want.kind == DefPush || want.kind == Radio || want.kind == Check ? "button"
                    : want.kind == List                                                                 ? "listbox"
                    : want.kind == DropList                                                             ? "combobox"
                    : want.kind == Edit                                                                 ? "edit"
                                                                                                        : "static";
  EXPECT_EQ(lower(got.cls), cls);
  EXPECT_EQ(got.text, expectedText);
  EXPECT_EQ(std::make_tuple(got.x, got.y, got.cx, got.cy), std::make_tuple(want.x, want.y, want.cx, want.cy));
  EXPECT_TRUE(got.style & kWsChild);
  EXPECT_EQ(bool(got.style & kWsVisible), !(want.flags & Hidden)) << "WS_VISIBLE";
  EXPECT_EQ(bool(got.style & kWsDisabled), bool(want.flags & Disabled)) << "WS_DISABLED";
  // A button's type is a number in the low four bits and not a set of flags, so it is compared as
  // a whole. The value means something only in the button cases below.
  const DWORD buttonType = got.style & 0xF;
  switch (want.kind) {
    case Push: EXPECT_EQ(buttonType, 0u) << "BS_PUSHBUTTON"; break;
    case DefPush: EXPECT_EQ(buttonType, 1u) << "BS_DEFPUSHBUTTON"; break;
    // 4 is BS_RADIOBUTTON and 9 BS_AUTORADIOBUTTON, and either is accepted; likewise 2 and 3 are
    // the plain and the automatic check box.
    case Radio: EXPECT_TRUE(buttonType == 4 || buttonType == 9) << "a radio button, style " << got.style; break;
    case Check: EXPECT_TRUE(buttonType == 2 || buttonType == 3) << "a check box, style " << got.style; break;
    case Icon: EXPECT_EQ(got.style & 0x1F, 3u) << "SS_ICON"; break;
    case Text: EXPECT_EQ(got.style & 0x1F, 0u) << "SS_LEFT"; break;
    // The combo box types are 1, 2 and 3, so both low bits must be set: 1 would be a simple box
    // and 2 a drop-down with an editable field.
    case DropList: EXPECT_EQ(got.style & 0x3, 3u) << "CBS_DROPDOWNLIST"; break;
    default: break;
  }
  if (want.kind == Radio) {
    EXPECT_EQ(bool(got.style & kBsMultiline), bool(want.flags & Multiline)) << "BS_MULTILINE";
  }
  // This is checked in one direction only: a control that has WS_GROUP without being flagged here
  // still passes.
  if (want.flags & Group) {
    EXPECT_TRUE(got.style & kWsGroup) << "WS_GROUP";
  }
  if (want.kind == List) {
    // Either list box style counts as multiple selection, and a list without the MultiSel flag
    // must have neither.
    EXPECT_EQ(bool(got.style & (kLbsMultipleSel | kLbsExtendedSel)), bool(want.flags & MultiSel)) << "multiple selection";
  }
}

// Checks a dialog's bytes against a page in a language.
void expectPage(const std::string& bytes, const PageSpec& page, const Language& language, const std::string& source) {
  // The address difference is the language's index: 2052 is the third element, so "Sharing" gives
  // ids[2] = 10125.
  const int id = page.ids[&language - kLanguages.data()];
  const std::string where = source + ": dialog " + std::to_string(id) + " (" + page.name + ", language " +
                            std::to_string(language.id) + ")";
  SCOPED_TRACE(where);
  Dialog d;
  // The ASSERT leaves only this function, so the caller's loop goes on to the next page.
  ASSERT_TRUE(parseDialog(bytes, &d)) << "the template ends too soon";
  EXPECT_EQ(std::make_pair(d.cx, d.cy), std::make_pair(page.cx, page.cy));
  const DWORD styles = kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsSetFont;
  // The masked value is compared with the whole mask because WS_CAPTION consists of two bits, and
  // having just one of them would still be nonzero. Other style bits in the template are ignored.
  EXPECT_EQ(d.style & styles, styles) << "style " << std::hex << d.style;
  EXPECT_EQ(d.caption, expectedCaption(page, language.id));
  // The English ports page alone departs from its language's font; its point size is still the 8
  // of the table.
  const bool portsInEnglish = page.ids[0] == 8006 && language.id == 2048;
  EXPECT_EQ(d.font, portsInEnglish ? "MS Sans Serif" : language.font);
  EXPECT_EQ(d.pointSize, language.pointSize);
  EXPECT_EQ(d.menu, "");
  EXPECT_EQ(d.cls, "");

  const std::vector<ControlSpec> want = expectedControls(page, language.id);
  // Three checks together pin the exact set of controls: the counts agree, no id occurs twice, and
  // each described id is found. An unexpected control thus shows up in the count even though
  // nothing looks for it by name.
  EXPECT_EQ(d.controls.size(), want.size());
  std::set<DWORD> seen;
  for (const Control& got : d.controls) EXPECT_TRUE(seen.insert(got.id).second) << "control " << got.id << " twice";
  for (const ControlSpec& w : want) {
    auto it = std::find_if(d.controls.begin(), d.controls.end(), [&](const Control& c) { return c.id == DWORD(w.id); });
    if (it == d.controls.end()) {
      ADD_FAILURE() << "control " << w.id << " is missing";
      continue;
    }
    // The lookup goes by the English text; a text without a translation is expected unchanged.
    auto translated = language.texts.find(w.text);
    expectControl(*it, w, translated == language.texts.end() ? w.text : translated->second, where);
  }
}

// ---- where the resources are read from ----

using Key = std::tuple<WORD, WORD, WORD>;  // type, id, language (ordinals only)

#if !KIT_ON_WINDOWS
std::string fileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string and no error here; the test that reads the
  // .res asserts that its bytes are not empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The entries of a compiled resource file (.res).
std::map<Key, std::string> resEntries(const std::string& bytes) {
  std::map<Key, std::string> out;
  size_t at = 0;
  // 32 bytes is the header of an entry whose type and name are both ordinals: two sizes, two
  // ordinals of 4 bytes each, and 16 bytes of fixed fields.
  while (at + 32 <= bytes.size()) {
    Cursor c{bytes, at, bytes.size()};
    uint32_t dataSize = c.dword(), headerSize = c.dword();
    bool ordinals = c.word() == 0xFFFF;
    WORD type = c.word();
    // If the type is a name, the && skips this read and the fields after it are out of step. They
    // are not used then: the entry is not stored, and the next position comes from the two sizes
    // and not from the cursor.
    ordinals = ordinals && c.word() == 0xFFFF;
    WORD id = c.word();
    c.dword();  // data version
    c.word();   // memory flags
    WORD language = c.word();
    // An entry whose sizes reach past the file ends the reading; those already collected are
    // returned.
    if (!c.ok || at + headerSize + dataSize > bytes.size()) break;
    // Type 0 marks the empty entry that opens a .res file. Were a key to come twice, the later
    // data would replace the earlier.
    if (ordinals && type != 0) out[{type, id, language}] = bytes.substr(at + headerSize, dataSize);
    // Entries start on 4-byte boundaries: a 32-byte header at 0 with 30 bytes of data ends at 62,
    // so the next one begins at 64.
    at = (at + headerSize + dataSize + 3) & ~size_t(3);
  }
  return out;
}

// The resources of a PE image (32- or 64-bit), from its resource directory: type, id and
// language levels with ordinal names.
std::map<Key, std::string> peEntries(const std::string& b) {
  std::map<Key, std::string> out;
  // The DOS header keeps the offset of the PE signature at 0x3C. From here on pos is set freely,
  // since each read checks its own range.
  Cursor c{b, 0x3C, b.size()};
  size_t pe = c.dword();
  c.pos = pe;
  if (c.dword() != 0x4550) return out;  // "PE\0\0"
  // Offsets count from the signature: 4 bytes of it and 2 of machine type lead to the section
  // count at 6. The optional header's size is at 20, and the header itself follows the 20-byte
  // COFF header at 24.
  c.pos = pe + 6;
  int sections = c.word();
  c.pos = pe + 20;
  size_t optionalSize = c.word();
  size_t optional = pe + 24;
  c.pos = optional;
  bool plus = c.word() == 0x20B;
  // The 64-bit optional header (magic 0x20B) has 16 more bytes before its data directories. Each
  // directory takes 8 bytes, so the resource entry is at 112 in a 32-bit image and at 128 in a
  // 64-bit one.
  c.pos = optional + (plus ? 112 : 96) + 2 * 8;  // data directory 2: resources
  uint32_t rsrcRva = c.dword();
  struct Section {
    uint32_t va, size, raw;
  };
  std::vector<Section> table;
  for (int i = 0; i < sections; ++i) {
    // Section headers are 40 bytes each and follow the optional header at its stated size; the 8
    // skips the section's name.
    c.pos = optional + optionalSize + i * 40 + 8;
    uint32_t vsize = c.dword(), va = c.dword(), rawSize = c.dword(), raw = c.dword();
    // Either size can be the larger, as raw data is padded to the file alignment and virtual size
    // may include bytes not in the file. Taking the maximum lets an address in either range find
    // its section.
    table.push_back({va, std::max(vsize, rawSize), raw});
  }
  // Turns an address in the loaded image into a file offset: with a section at va 0x3000 and raw
  // 0x800, 0x3010 becomes 0x810. An address in no section gives the file's size, where the next
  // cursor read fails.
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (const Section& s : table)
      if (rva >= s.va && rva < s.va + s.size) return s.raw + (rva - s.va);
    return b.size();
  };
  // Directory offsets are relative to this root, whereas the data entry at a leaf holds an image
  // address that must go through offsetOf again.
  const size_t root = offsetOf(rsrcRva);
  // The entries of one directory: (id, offset from the root, is a directory).
  auto entries = [&](size_t dir) {
    std::vector<std::tuple<WORD, uint32_t, bool>> list;
    // The two entry counts come after 12 bytes of flags, time stamp and version. Named entries
    // precede the numbered ones in a single array, so one loop over the sum covers both.
    Cursor d{b, dir + 12, b.size()};
    int named = d.word(), ids = d.word();
    for (int i = 0; i < named + ids && d.ok; ++i) {
      uint32_t name = d.dword(), target = d.dword();
      // The top bit of the first word marks a string name, which has no ordinal and is left out.
      // The top bit of the second marks a subdirectory, and the other 31 bits are the offset.
      if (!(name & 0x80000000)) list.emplace_back(WORD(name), target & 0x7FFFFFFF, (target & 0x80000000) != 0);
    }
    return list;
  };
  for (auto [type, typeDir, a] : entries(root))
    for (auto [id, idDir, b2] : entries(root + typeDir))
      for (auto [language, leaf, isDir] : entries(root + idDir)) {
        // The third level should lead to data entries, so a further directory is passed over. A
        // data entry starts with the data's image address and size.
        if (isDir) continue;
        Cursor e{b, root + leaf, b.size()};
        uint32_t rva = e.dword(), size = e.dword();
        size_t at = offsetOf(rva);
        if (e.ok && at + size <= b.size()) out[{type, id, language}] = b.substr(at, size);
      }
  return out;
}
#endif

// ---- the tests ----

class SelvinDialogsTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
#if KIT_ON_WINDOWS
    // As a data file the DLL is mapped for its resources only, and its entry point does not run.
    module_ = LoadLibraryExA(SELVIN_DLL, nullptr, LOAD_LIBRARY_AS_DATAFILE);
#else
    sim::Module mod;
    mod.name = u"Selvin.dll";
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, which is why that
    // checks module_ before freeing it.
    ASSERT_TRUE(sim::addResources(mod, SELVIN_RES));
    // The module has to be registered under its name before LoadLibraryA asks for it.
    machine().modules[mod.name] = mod;
    module_ = LoadLibraryA("Selvin.dll");
#endif
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    KitTest::TearDown();
  }

  // A resource's bytes through the module, found by type, id and exact language.
  std::optional<std::string> load(WORD type, WORD id, WORD language) {
    HRSRC found = FindResourceExA(module_, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id), language);
    if (!found) return std::nullopt;
    HGLOBAL data = LoadResource(module_, found);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return std::nullopt;
    // The size is passed explicitly because the data contains zero bytes. The string is a copy, so
    // it does not depend on the module staying loaded.
    return std::string(static_cast<const char*>(bytes), SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(SelvinDialogsTest, EachPageIsFoundByItsIdInEachLanguageAsDescribed) {
  for (const PageSpec& page : kPages)
    for (const Language& language : kLanguages) {
      const WORD id = WORD(page.ids[&language - kLanguages.data()]);
      std::optional<std::string> bytes = load(kDialog, id, language.id);
      if (!bytes) {
        // A missing dialog is recorded and the loop continues, so one run reports all the pages
        // that fail.
        ADD_FAILURE() << "dialog " << id << " in language " << language.id << ": error " << GetLastError();
        continue;
      }
      expectPage(*bytes, page, language, "module");
    }
}

// The enumeration's callback is a stdcall function on x86, which a lambda cannot be.
BOOL CALLBACK collectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
  // param carries the address of the caller's vector. Returning TRUE keeps the enumeration going,
  // so a second language for the same id would be collected as well.
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
  return TRUE;
}

TEST_F(SelvinDialogsTest, EachDialogIdHasItsOneLanguageAndUnknownIdsAreNotFound) {
  // The English set is the neutral system default (2048), not English (United States, 1033).
  for (const PageSpec& page : kPages)
    for (size_t l = 0; l < kLanguages.size(); ++l) {
      std::vector<WORD> languages;
      EXPECT_TRUE(EnumResourceLanguagesA(module_, MAKEINTRESOURCEA(kDialog), MAKEINTRESOURCEA(page.ids[l]), collectLanguage,
                                         reinterpret_cast<LONG_PTR>(&languages)))
          << "dialog " << page.ids[l] << ", error " << GetLastError();
      // Comparing the whole list rejects a wrong language and an extra one alike: {1033} or {1033,
      // 2048} would both fail for an English page.
      EXPECT_EQ(languages, std::vector<WORD>{kLanguages[l].id}) << "dialog " << page.ids[l];
    }

  // Clearing the error first shows that the code checked next was set by this lookup. The first
  // lookup has a known type with an unknown id, the second a type that the module lacks
  // altogether, and each has its own error code.
  SetLastError(0);
  EXPECT_EQ(FindResourceExA(module_, MAKEINTRESOURCEA(kDialog), MAKEINTRESOURCEA(9999), 2048), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(FindResourceExA(module_, MAKEINTRESOURCEA(240), MAKEINTRESOURCEA(1), 2048), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// The logo the test page draws: 594 x 577 pixels, 256 colours, language 1033.
void expectLogo(const std::string& bytes) {
  // A bitmap resource has no file header, so its bytes begin with the BITMAPINFOHEADER, whose
  // first field is its own size.
  Cursor c{bytes, 0, bytes.size()};
  EXPECT_EQ(c.dword(), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(int32_t(c.dword()), 594);
  EXPECT_EQ(int32_t(c.dword()), 577);
  EXPECT_EQ(c.word(), 1u);
  EXPECT_EQ(c.word(), 8u) << "bits per pixel";
  EXPECT_EQ(c.dword(), 0u) << "BI_RGB";
  // 20 bytes have been read; the image size and the two resolutions fill the next 12, which puts
  // the colour count at 32. A count of 0 means the full palette for the bit depth, here 256.
  c.pos = 32;
  uint32_t colours = c.dword();
  EXPECT_TRUE(colours == 0 || colours == 256) << colours;
  // Rows are padded to 4 bytes, so 594 pixels take 596. The sum is 40 + 1024 + 343892 = 344956
  // bytes.
  EXPECT_EQ(bytes.size(), 40u + 256 * 4 + 596u * 577) << "palette and rows of 596 bytes";
}

// The attention icon: one 32 x 32, 16-colour image; `image` reads an RT_ICON by id.
template <class ImageOf>
void expectAttentionIcon(const std::string& group, ImageOf image) {
  Cursor c{group, 0, group.size()};
  EXPECT_EQ(c.word(), 0u);
  EXPECT_EQ(c.word(), 1u) << "an icon";
  ASSERT_EQ(c.word(), 1u) << "one image";
  EXPECT_EQ(c.read(1), 32u);
  EXPECT_EQ(c.read(1), 32u);
  EXPECT_EQ(c.read(1), 16u) << "colours";
  c.read(1);
  c.word();
  EXPECT_EQ(c.word(), 4u) << "bits per pixel";
  uint32_t size = c.dword();
  // Where an .ico file has an offset to the image, the group resource has the id of a separate
  // RT_ICON resource. The size read just before must equal that resource's length.
  WORD id = c.word();
  ASSERT_TRUE(c.ok);
  std::optional<std::string> bytes = image(id);
  ASSERT_TRUE(bytes) << "icon image " << id;
  EXPECT_EQ(bytes->size(), size);
  Cursor h{*bytes, 0, bytes->size()};
  EXPECT_EQ(h.dword(), 40u);
  EXPECT_EQ(h.dword(), 32u);
  // An icon's header gives the height of the colour image and the mask stacked together, 32 + 32.
  EXPECT_EQ(h.dword(), 64u) << "image and mask";
}

TEST_F(SelvinDialogsTest, LogoAndAttentionIconAreThere) {
  std::optional<std::string> logo = load(kBitmap, 8002, 1033);
  ASSERT_TRUE(logo) << "bitmap 8002 in 1033, error " << GetLastError();
  expectLogo(*logo);

  // FindResourceA takes the name before the type, the reverse of FindResourceExA in load(). It
  // also names no language, so the icon may be filed under whichever one the module has.
  HRSRC group = FindResourceA(module_, MAKEINTRESOURCEA(8008), MAKEINTRESOURCEA(kGroupIcon));
  ASSERT_NE(group, nullptr) << "icon group 8008, error " << GetLastError();
  const char* data = static_cast<const char*>(LockResource(LoadResource(module_, group)));
  ASSERT_NE(data, nullptr);
  expectAttentionIcon(std::string(data, SizeofResource(module_, group)), [&](WORD id) -> std::optional<std::string> {
    HRSRC icon = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kIcon));
    if (!icon) return std::nullopt;
    return std::string(static_cast<const char*>(LockResource(LoadResource(module_, icon))), SizeofResource(module_, icon));
  });
}

#if !KIT_ON_WINDOWS
// The raw entries of the compiled .res and of the 32-bit image: exactly the fifty dialogs, in
// their languages, each as described; and the logo and icon as in the module.
class SelvinResourceFilesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SelvinResourceFilesTest, HoldTheFiftyDialogsInTheirLanguagesAndThePictures) {
  const std::string name = GetParam();
  // The comparison is on a std::string and so by content, where comparing the const char*
  // parameters would compare addresses.
  const std::string bytes = name == "res" ? fileBytes(SELVIN_RES) : kitfix::fixtureBytes("selvin_resources32.dll");
  ASSERT_FALSE(bytes.empty()) << name;
  const std::map<Key, std::string> entries = name == "res" ? resEntries(bytes) : peEntries(bytes);

  std::set<std::pair<WORD, WORD>> want, got;
  for (const PageSpec& page : kPages)
    for (size_t l = 0; l < kLanguages.size(); ++l) want.insert({WORD(page.ids[l]), kLanguages[l].id});
  for (const auto& [key, data] : entries)
    if (std::get<0>(key) == kDialog) got.insert({std::get<1>(key), std::get<2>(key)});
  // Equality of the sets catches a missing dialog and a surplus one, including a right id under a
  // wrong language.
  EXPECT_EQ(got, want) << "dialog ids and languages";
  // A set drops repeats, so 50 also shows that no id and language pair occurs twice in kPages.
  EXPECT_EQ(want.size(), 50u);

  for (const PageSpec& page : kPages)
    for (const Language& language : kLanguages) {
      auto it = entries.find({kDialog, WORD(page.ids[&language - kLanguages.data()]), language.id});
      // A missing dialog needs no failure here, as the comparison of the sets has already reported
      // it.
      if (it != entries.end()) expectPage(it->second, page, language, name);
    }

  auto logo = entries.find({kBitmap, 8002, 1033});
  ASSERT_NE(logo, entries.end()) << "bitmap 8002 in 1033";
  expectLogo(logo->second);
  // The key includes a language, which is left open for the icon, so the map is searched by type
  // and id instead of with find().
  auto group = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
    return std::get<0>(e.first) == kGroupIcon && std::get<1>(e.first) == 8008;
  });
  ASSERT_NE(group, entries.end()) << "icon group 8008";
  expectAttentionIcon(group->second, [&](WORD id) -> std::optional<std::string> {
    for (const auto& [key, data] : entries)
      if (std::get<0>(key) == kIcon && std::get<1>(key) == id) return data;
    return std::nullopt;
  });
}

INSTANTIATE_TEST_SUITE_P(Built, SelvinResourceFilesTest, ::testing::Values("res", "x86"));
#endif

}  // namespace
