// R_GetModelName and R_GetInstallSectionName: the models of the package and a model's install
// section, for the wizard host.
#include "common/export_guard.h"
#include "common/inf_reader.h"
#include "include/selvin.h"
#include "selvin/frame/conventions.h"

namespace {

constexpr char kEnvironmentX86[] = "Windows NT x86";

// Any environment other than the x86 one reads the models section chosen for x64.
kit::Architecture ArchitectureOf(LPCSTR environment) {
  return kit::TextEqual(environment, kEnvironmentX86) ? kit::Architecture::X86 : kit::Architecture::X64;
}

// The size of a line's key, terminator included; 0 with the error in `error` on failure.
DWORD KeySize(INFCONTEXT& context, DWORD& error) {
  DWORD need = 0;
  if (!SetupGetStringFieldA(&context, 0, nullptr, 0, &need) || need == 0) {
    error = selvin::LastErrorOf();
    return 0;
  }
  return need;
}

}  // namespace

extern "C" DWORD WINAPI R_GetModelName(LPSTR buffer, LPCSTR environment, DWORD size, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    if (!buffer || !environment || size == 0) return ERROR_INVALID_PARAMETER;
    buffer[0] = 0;
    char path[selvin::kPathBufferBytes];
    if (DWORD e = selvin::InfPathOf(packageFolder, path)) return e;
    kit::ScopedInf inf(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
    if (!inf) return selvin::LastErrorOf();

    kit::HeapText<CHAR> section;
    switch (kit::ModelsSectionName(inf.get(), ArchitectureOf(environment), section)) {
      case kit::ManufacturerResult::Ok:
        break;
      case kit::ManufacturerResult::NoMemory:
        return selvin::kErrorNoMemory;
      case kit::ManufacturerResult::NoModelsSection:
        return static_cast<DWORD>(ERROR_LINE_NOT_FOUND);  // as the setup services answer a missing section
      default:
        return selvin::LastErrorOf();
    }
    INFCONTEXT context{};
    if (!SetupFindFirstLineA(inf.get(), section.get(), nullptr, &context)) return selvin::LastErrorOf();

    // Names are joined by line feeds; a key equal to the one before it is left out but its size
    // still counts, so the text written never exceeds the running total.
    DWORD total = 0;
    size_t length = 0;      // text written so far
    size_t lastStart = 0;   // where the last name added begins
    bool first = true;
    do {
      DWORD error = 0;
      DWORD need = KeySize(context, error);
      if (need == 0) return error;
      total += need;
      if (total > size) return selvin::kErrorBufferTooSmall;
      kit::HeapText<CHAR> key;
      if (!key.allocate(need)) return selvin::kErrorNoMemory;
      if (!SetupGetStringFieldA(&context, 0, key.get(), need, nullptr)) return selvin::LastErrorOf();
      if (!first && kit::TextEqual(buffer + lastStart, key.c_str())) continue;
      if (!first) buffer[length++] = selvin::kListSeparator;
      lastStart = length;
      size_t n = key.length();
      kit::CopyTextN(buffer + length, size - length, key.c_str(), n);
      length += n;
      first = false;
    } while (SetupFindNextLine(&context, &context));
    return selvin::kErrorNone;
  });
}

extern "C" DWORD WINAPI R_GetInstallSectionName(HINF openInf, LPCSTR environment, LPCSTR model, LPSTR buffer,
                                                DWORD size, LPCSTR packageFolder) {
  return kit::Guarded<DWORD>(selvin::kErrorNoMemory, [&]() -> DWORD {
    if (!kit::IsOpenInf(openInf) && !packageFolder) return selvin::kErrorInvalidData;
    if (!environment || !model || !buffer || size == 0) return ERROR_INVALID_PARAMETER;
    buffer[0] = 0;
    kit::ScopedInf opened;
    HINF inf = openInf;
    if (!kit::IsOpenInf(inf)) {
      char path[selvin::kPathBufferBytes];
      if (DWORD e = selvin::InfPathOf(packageFolder, path)) return e;
      opened.reset(SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, nullptr));
      if (!opened) return selvin::LastErrorOf();
      inf = opened.get();
    }
    kit::HeapText<CHAR> section;
    switch (kit::ModelsSectionName(inf, ArchitectureOf(environment), section)) {
      case kit::ManufacturerResult::Ok:
        break;
      case kit::ManufacturerResult::SectionMissing:
        return selvin::LastErrorOf();
      case kit::ManufacturerResult::NoMemory:
        return selvin::kErrorNoMemory;
      default:
        return selvin::kErrorLineNotFound;
    }
    INFCONTEXT context{};
    if (!SetupFindFirstLineA(inf, section.get(), nullptr, &context)) return selvin::kErrorLineNotFound;
    do {
      kit::HeapText<CHAR> key;
      kit::ReadResult r = kit::ReadField(context, 0, key);
      if (r == kit::ReadResult::NoMemory) return selvin::kErrorNoMemory;
      if (r != kit::ReadResult::Ok) return selvin::kErrorLineNotFound;
      if (!kit::TextEqual(key.c_str(), model)) continue;
      // The line's text must fit the caller's buffer; the section name is the part before the
      // first comma.
      if (!SetupGetLineTextA(&context, nullptr, nullptr, nullptr, buffer, size, nullptr)) {
        buffer[0] = 0;
        return selvin::kErrorNoMemory;
      }
      if (char* comma = const_cast<char*>(kit::FindChar<char>(buffer, ','))) *comma = 0;
      return selvin::kErrorNone;
    } while (SetupFindNextLine(&context, &context));
    return selvin::kErrorLineNotFound;
  });
}
