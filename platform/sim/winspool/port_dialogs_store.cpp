#include "port_dialogs_store.h"

#include "platform/win32.h"
#include "../core/machine.h"

namespace sim {
portdialogs::Script& Machine::portDialogs() {
  if (!portDialogs_) portDialogs_ = std::make_shared<portdialogs::Script>();
  return *portDialogs_;
}
}  // namespace sim

namespace sim::portdialogs {

const char16_t kCaption[] = u"Port Name";

Script& of(Machine& machine) { return machine.portDialogs(); }

namespace {
void putWord(std::string& out, uint16_t w) {
  out.push_back(static_cast<char>(w & 0xFF));
  out.push_back(static_cast<char>(w >> 8));
}
void putDword(std::string& out, uint32_t v) {
  putWord(out, static_cast<uint16_t>(v & 0xFFFF));
  putWord(out, static_cast<uint16_t>(v >> 16));
}
}  // namespace

std::string dialogTemplate(u16view caption, bool extended) {
  std::string out;
  const uint32_t style = 0x80C800C0;  // DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
  if (extended) {
    putWord(out, 1);       // version
    putWord(out, 0xFFFF);  // signature
    putDword(out, 0);      // help id
    putDword(out, 0);      // extended style
    putDword(out, style);
  } else {
    putDword(out, style);
    putDword(out, 0);
  }
  putWord(out, 0);  // no items in this template
  for (uint16_t v : {0, 0, 186, 58}) putWord(out, v);
  putWord(out, 0);  // no menu
  putWord(out, 0);  // the standard dialog class
  for (char16_t c : caption) putWord(out, c);
  putWord(out, 0);
  putWord(out, 8);  // font size and face
  for (char16_t c : u16(u"MS Shell Dlg")) putWord(out, c);
  putWord(out, 0);
  return out;
}

void installMonitorModules(Machine& machine, u16view caption, bool extended) {
  struct Source {
    const char16_t* name;
    UINT string;
  };
  for (const Source& s : {Source{u"localmon.dll", 300}, Source{u"spoolss.dll", 500}}) {
    Module mod;
    mod.name = s.name;
    mod.strings[s.string] = u"Local Port";
    mod.resources[{u16(u"#5"), u16(u"#200"), WORD(0)}] = dialogTemplate(caption, extended);
    machine.modules[mod.name] = mod;
  }
  auto spool = machine.modules.find(u16(u"winspool.drv"));
  if (spool != machine.modules.end())
    spool->second.exports["XcvDataW"] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&XcvDataW));
}

}  // namespace sim::portdialogs
