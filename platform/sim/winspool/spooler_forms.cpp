// Forms and print processors of the simulated spooler: the built-in forms every Windows spooler
// lists (EnumForms, GetForm) and the one print processor, "winprint", with its folder
// (EnumPrintProcessors, GetPrintProcessorDirectory).
#include "driver_store.h"
#include "spooler.h"

using namespace sim;
using namespace sim::spooler;

namespace {

// A form's size and its printable area, in thousandths of a millimetre.
struct Form {
  // Points to a string literal, so copying a Form is cheap and the name stays valid for the whole
  // run.
  const char16_t* name;
  // Letter, for example, is 215900 by 279400, which is 215.9 by 279.4 mm or 8.5 by 11 inches.
  // Width comes first, and that order is all that separates Tabloid from Ledger.
  LONG width, height;
};

// The common built-in forms, in the order the spooler lists them.
const Form kForms[] = {
    {u"Letter", 215900, 279400},    {u"Letter Small", 215900, 279400}, {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},    {u"Legal", 215900, 355600},        {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700}, {u"A3", 297000, 420000},           {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},  {u"A5", 148000, 210000},           {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},  {u"Folio", 215900, 330200},        {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},     {u"11x17", 279400, 431800},        {u"Note", 215900, 279400},
    {u"Envelope #10", 104775, 241300}, {u"Envelope DL", 110000, 220000}, {u"Envelope C5", 162000, 229000},
    {u"A2", 420000, 594000},        {u"A1", 594000, 841000},           {u"A0", 841000, 1189000},
    {u"ANSI C", 431800, 558800},    {u"ANSI D", 558800, 863600},       {u"ANSI E", 863600, 1117600},
};

// Fills one level-1 record for both enumForms() and getForm(), so a form looks the same from
// either. The printable area is the whole sheet with no margins: for A4 it runs from 0, 0 to
// 210000, 297000.
template <class Info, class Ch>
void fillForm(Info& r, const Form& f, Packer<Ch>& k) {
  r.Flags = FORM_BUILTIN;
  r.pName = k.put(u16(f.name));
  r.Size.cx = f.width;
  r.Size.cy = f.height;
  r.ImageableArea.left = 0;
  r.ImageableArea.top = 0;
  r.ImageableArea.right = f.width;
  r.ImageableArea.bottom = f.height;
}

// Lists the built-in forms. The handle has to be an open printer, but which printer it is makes no
// difference, since the table is the same for all of them.
template <class Info, class Ch>
BOOL enumForms(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned,
               const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(printer), HandleKind::Printer)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!needed || !returned) {
    // A null out pointer gives the RPC error code here, whereas the driver functions report
    // ERROR_INVALID_PARAMETER for it.
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Copies the whole table in its own order. The bounds come from the array, so a form added to
  // kForms is listed without a change here.
  std::vector<Form> forms(std::begin(kForms), std::end(kForms));
  // The first function names the texts of a record and the second writes it. A form has just its
  // name as text, so both must deal with that one string.
  return packRecords<Info, Ch>(
      forms, buffer, size, needed, returned, [](const Form& f) { return std::vector<u16>{f.name}; },
      [](Info& r, const Form& f, Packer<Ch>& k) { fillForm<Info, Ch>(r, f, k); });
}

// Looks up one form by name, after the same checks in the same order as enumForms(): handle, out
// pointer, level, and then the name.
template <class Info, class Ch>
BOOL getForm(HANDLE printer, const Ch* name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
             const char* fn) {
  if (faulted(fn) || spoolerDown()) return FALSE;
  if (!m().handles.get<PrinterHandle>(reinterpret_cast<uintptr_t>(printer), HandleKind::Printer)) {
    setError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!needed) {
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const u16 wanted = textOf(name);
  // The whole name must match, without regard to case: "a4" finds "A4" but not "A4 Small".
  for (const Form& f : kForms)
    if (equalNoCase(wanted, f.name)) {
      // packRecords() wants somewhere to store the count. GetForm has no such parameter, so the
      // value is dropped.
      DWORD count = 0;
      // Packs a list of one, so the size rules are those of enumForms(). Its result is returned at
      // once; a buffer that is too small therefore does not end up as ERROR_INVALID_FORM_NAME
      // below.
      return packRecords<Info, Ch>(
          std::vector<Form>{f}, buffer, size, needed, &count, [](const Form& x) { return std::vector<u16>{x.name}; },
          [](Info& r, const Form& x, Packer<Ch>& k) { fillForm<Info, Ch>(r, x, k); });
    }
  setError(ERROR_INVALID_FORM_NAME);
  return FALSE;
}

// Reports the single print processor, with the environment checked but not otherwise used: each
// accepted one gets the same answer.
template <class Info, class Ch>
BOOL enumProcessors(const Ch* server, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size,
                    LPDWORD needed, LPDWORD returned, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!needed || !returned) {
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  // An empty result means the server or environment was refused. This comes before the level test,
  // so a call with both wrong reports the environment's error.
  if (environmentFor(server, environment).empty()) return FALSE;
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // A one-item list goes through the same packing as the longer ones, so *needed and *returned
  // behave as in the other listings.
  return packRecords<Info, Ch>(
      std::vector<u16>{u"winprint"}, buffer, size, needed, returned,
      [](const u16& n) { return std::vector<u16>{n}; }, [](Info& r, const u16& n, Packer<Ch>& k) { r.pName = k.put(n); });
}

// Follows the two-call pattern of the driver directory: the size goes to *needed first, then the
// path is written if the buffer can hold it.
template <class Ch>
BOOL processorDirectory(const Ch* server, const Ch* environment, DWORD level, LPBYTE buffer, DWORD size,
                        LPDWORD needed, const char* fn) {
  if (faulted(fn)) return FALSE;
  if (!needed) {
    setError(RPC_X_NULL_REF_POINTER);
    return FALSE;
  }
  u16 env = environmentFor(server, environment);
  if (env.empty()) return FALSE;
  if (level != 1) {
    setError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The x64 environment gets "spool\prtprocs\x64" under the system folder, and any other accepted
  // environment gets "W32X86".
  u16 path = joinPath(joinPath(m().systemDir, u"spool\\prtprocs"), equalNoCase(env, kEnvX64) ? u"x64" : u"W32X86");
  *needed = static_cast<DWORD>(textBytes<Ch>(path));
  // *needed is already set at this point, so a failing call still tells the caller how much room
  // to bring.
  if (!buffer || size < *needed) {
    setError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer<Ch>(buffer, *needed).put(path);
  return TRUE;
}

}  // namespace

// Info stands in the template list but in no parameter, so the A and W functions must name the
// record type themselves.
BOOL WINAPI EnumFormsA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumForms<FORM_INFO_1A, CHAR>(printer, level, buffer, size, needed, returned, "EnumFormsA");
}
BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  return enumForms<FORM_INFO_1W, WCHAR>(printer, level, buffer, size, needed, returned, "EnumFormsW");
}
BOOL WINAPI GetFormA(HANDLE printer, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return getForm<FORM_INFO_1A, CHAR>(printer, name, level, buffer, size, needed, "GetFormA");
}
BOOL WINAPI GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  return getForm<FORM_INFO_1W, WCHAR>(printer, name, level, buffer, size, needed, "GetFormW");
}

// The server and environment texts already carry the character type, but the record type has to be
// given, and Ch is written out along with it.
BOOL WINAPI EnumPrintProcessorsA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                 LPDWORD needed, LPDWORD returned) {
  return enumProcessors<PRINTPROCESSOR_INFO_1A, CHAR>(server, environment, level, buffer, size, needed, returned,
                                                      "EnumPrintProcessorsA");
}
BOOL WINAPI EnumPrintProcessorsW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                 LPDWORD needed, LPDWORD returned) {
  return enumProcessors<PRINTPROCESSOR_INFO_1W, WCHAR>(server, environment, level, buffer, size, needed, returned,
                                                       "EnumPrintProcessorsW");
}
// No record struct is involved here, so the character type follows from the arguments alone.
BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed) {
  return processorDirectory(server, environment, level, buffer, size, needed, "GetPrintProcessorDirectoryA");
}
BOOL WINAPI GetPrintProcessorDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed) {
  return processorDirectory(server, environment, level, buffer, size, needed, "GetPrintProcessorDirectoryW");
}
