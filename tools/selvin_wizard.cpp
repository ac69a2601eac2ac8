#include "tools/selvin_wizard.h"

#include <algorithm>

#include "include/pvx_results.h"

namespace selvinhost {

namespace {

constexpr char kEnvX86[] = "Windows NT x86";
constexpr char kEnvX64[] = "Windows x64";
// The installer's operating-system level: 4 or more picks the spooler's newer calls.
constexpr char kLevel[] = "5";
// The size the wizard gives the driver record's strings.
constexpr char kRecordStringSize[] = "260";
constexpr char kDriverVersionFolder[] = "3";
constexpr int kSharedAnswer = 8;

// Calls `name` with `args`, records every call in `step`, and gives the answering call.
CallRecord Run(WizardStep& step, const char* name, const std::vector<std::string>& args) {
  std::vector<CallRecord> calls = Call(*FindExport(name), args);
  step.calls.insert(step.calls.end(), calls.begin(), calls.end());
  return calls.back();
}

const Output* OutputOf(const CallRecord& call, const char* name) {
  for (const Output& o : call.outputs)
    if (o.name == name) return &o;
  return nullptr;
}

std::vector<std::string> LinesOf(const CallRecord& call, const char* name) {
  const Output* o = OutputOf(call, name);
  return o ? o->lines : std::vector<std::string>();
}

std::string TextOf(const CallRecord& call, const char* name) {
  std::vector<std::string> lines = LinesOf(call, name);
  return lines.empty() ? std::string() : lines.front();
}

long long NumberOf(const CallRecord& call, const char* name) {
  const Output* o = OutputOf(call, name);
  return o ? o->number : 0;
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The spooler's driver folder of an environment, without a trailing backslash.
std::string DriverFolder(const char* environment) {
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, const_cast<LPSTR>(environment), 1, reinterpret_cast<LPBYTE>(folder),
                                  sizeof(folder), &needed))
    return "";
  return folder;
}

// What the package installs for one environment.
struct DriverPlan {
  const char* environment;
  std::string section;
  std::vector<std::string> files;
  bool added = false;
};

// The install section of the model and the files it copies.
bool ReadPlan(WizardStep& step, const WizardOptions& o, const std::string& model, DriverPlan& plan) {
  CallRecord section = Run(step, "R_GetInstallSectionName", {plan.environment, model, o.package});
  if (!section.ok) return false;
  plan.section = TextOf(section, "buffer");
  CallRecord files = Run(step, "R_GetCopyFiles", {plan.section, o.package});
  plan.files = LinesOf(files, "buffer");
  if (!files.ok || plan.files.empty()) {
    step.notes.push_back(std::string("the install section lists no files for ") + plan.environment);
    return false;
  }
  return true;
}

// The system's bitness as the library sees it: where it takes a driver file from. A file that
// the package keeps apart for x64 comes from the x64 folder on a 64-bit system.
enum class Bitness { Unknown, Bits32, Bits64 };

Bitness ProbeBitness(WizardStep& step, const WizardOptions& o, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    CallRecord own = Run(step, "R_GetFileSrcDir", {file, o.package});
    CallRecord x64 = Run(step, "R_GetFileSrcDir64", {file, o.package});
    CallRecord x86 = Run(step, "R_GetFileSrcDir86", {file, o.package});
    if (!own.ok || !x64.ok || !x86.ok) return Bitness::Unknown;
    std::string a = TextOf(own, "buffer"), b = TextOf(x64, "buffer"), c = TextOf(x86, "buffer");
    if (b == c) continue;  // this file lies in one place for both: it tells nothing
    if (a == b) return Bitness::Bits64;
    if (a == c) return Bitness::Bits32;
  }
  return Bitness::Unknown;
}

// The files copied into the spooler's driver folder, where the driver record names them by file
// name alone. False when one cannot be copied.
bool StageFiles(WizardStep& step, const WizardOptions& o, const DriverPlan& plan, std::vector<std::string>& staged) {
  std::string target = DriverFolder(plan.environment);
  if (target.empty()) {
    step.notes.push_back(std::string("the spooler names no driver folder for ") + plan.environment);
    return false;
  }
  const char* source = plan.environment == std::string(kEnvX64) ? "R_GetFileSrcDir64" : "R_GetFileSrcDir86";
  for (const std::string& file : plan.files) {
    CallRecord where = Run(step, source, {file, o.package});
    if (!where.ok) return false;
    std::string from = TextOf(where, "buffer") + file;
    std::string to = target + "\\" + file;
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
      step.notes.push_back("cannot copy " + from + " to " + to + " (error " + std::to_string(GetLastError()) + ")");
      return false;
    }
    staged.push_back(to);
  }
  step.notes.push_back("copied " + std::to_string(plan.files.size()) + " files into " + target);
  return true;
}

// The staged copies go once the spooler has taken its own.
void RemoveStaged(WizardStep& step, const std::vector<std::string>& staged) {
  for (const std::string& file : staged)
    if (!DeleteFileA(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      step.notes.push_back("the staged copy " + file + " stays (error " + std::to_string(GetLastError()) + ")");
}

bool AddDriver(WizardStep& step, const WizardOptions& o, const std::string& model, DriverPlan& plan) {
  std::vector<std::string> staged;
  bool ok = StageFiles(step, o, plan, staged);
  if (ok) {
    CallRecord add = Run(step, "R_AddDriver", {"0", plan.environment, kLevel, "0", model, kRecordStringSize, o.package});
    ok = add.ok && NumberOf(add, "error") == 0;
    plan.added = ok;
  }
  RemoveStaged(step, staged);
  return ok;
}

// Deletes the driver of one environment, then whatever of its files is left.
bool DeleteDriver(WizardStep& step, const std::string& model, const DriverPlan& plan) {
  // The files the driver had, named as the spooler keeps them: the wizard's list for the cleanup.
  std::string list;
  std::string folder = DriverFolder(plan.environment);
  for (const std::string& file : plan.files)
    list += folder + "\\" + kDriverVersionFolder + "\\" + file + "\n";
  CallRecord del = Run(step, "R_DeleteDriver", {model, plan.environment, kLevel, "0"});
  if (!del.ok) return false;
  if (folder.empty()) return true;
  CallRecord files = Run(step, "R_DeleteDriverFiles", {list, model, plan.environment, kDriverVersionFolder, "0"});
  if (files.result) step.notes.push_back("some files are deleted at the next restart");
  return files.ok;
}

// A share name from a printer name: its letters and digits, at most 80 characters.
std::string ShareNameFor(const std::string& printer) {
  std::string share;
  for (char c : printer)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) share += c;
  return share.substr(0, 80);
}

}  // namespace

bool RunWizard(const WizardOptions& o, const WizardHooks& hooks,
               const std::function<void(const WizardStep&)>& report) {
  bool allOk = true;
  auto done = [&](WizardStep& step) {
    allOk = allOk && step.ok;
    report(step);
    return step.ok;
  };
  DriverPlan x86{kEnvX86}, x64{kEnvX64};
  bool is64 = false, printerAdded = false;
  std::string model = o.model, printer = o.printer, shareName = o.shareName;

  // ---- the install path: each step needs the ones before it ----
  auto install = [&]() {
    WizardStep rights{"rights: may the user install drivers?"};
    CallRecord right = Run(rights, "R_CheckUserRight", {});
    rights.ok = right.ok && NumberOf(right, "answer") == 1;
    if (right.ok && !rights.ok) rights.notes.push_back("the user is no administrator");
    if (!done(rights)) return;

    WizardStep platform{"platform: the system and its spooler"};
    Run(platform, "R_IsWindowsXP", {});
    CallRecord spooler = Run(platform, "R_GetPrintSpoolerServiceStatus", {});
    if (spooler.result == PVX_SPOOLER_NOT_RUNNING) {
      // The wizard starts a stopped spooler (no dependent services to bring back).
      platform.notes.push_back("the spooler is stopped: the wizard starts it");
      spooler = Run(platform, "R_StartPrintSpoolerService", {""});
    }
    platform.ok = spooler.ok;
    if (!done(platform)) return;

    WizardStep models{"models: what the package offers"};
    CallRecord list = Run(models, "R_GetModelName", {kEnvX86, o.package});
    std::vector<std::string> names = LinesOf(list, "buffer");
    models.ok = list.ok && !names.empty();
    if (models.ok && model.empty()) model = names.front();
    if (models.ok && !Contains(names, model)) {
      models.notes.push_back("the package has no model \"" + model + "\"");
      models.ok = false;
    }
    if (models.ok) {
      models.notes.push_back("model: " + model);
      models.ok = ReadPlan(models, o, model, x86);
    }
    if (!done(models)) return;
    if (printer.empty()) printer = model;
    if (shareName.empty()) shareName = ShareNameFor(printer);

    WizardStep bits{"platform: 32-bit or 64-bit Windows"};
    switch (ProbeBitness(bits, o, x86.files)) {
      case Bitness::Bits64: is64 = true; break;
      case Bitness::Bits32: is64 = false; break;
      case Bitness::Unknown: {
        // The package keeps no file apart for x64: the system itself tells.
        SYSTEM_INFO info = {};
        GetNativeSystemInfo(&info);
        is64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
        bits.notes.push_back("the package's files do not tell; the system's processor does");
        break;
      }
    }
    bits.notes.push_back(is64 ? "64-bit Windows: the x64 driver is installed too, before the printer"
                              : "32-bit Windows");
    if (is64) {
      CallRecord list64 = Run(bits, "R_GetModelName", {kEnvX64, o.package});
      bits.ok = list64.ok && Contains(LinesOf(list64, "buffer"), model);
      if (list64.ok && !bits.ok) bits.notes.push_back("the package has no x64 driver for \"" + model + "\"");
      if (bits.ok) bits.ok = ReadPlan(bits, o, model, x64);
    }
    if (!done(bits)) return;

    WizardStep driver{std::string("add the driver for ") + kEnvX86};
    driver.ok = AddDriver(driver, o, model, x86);
    if (!done(driver)) return;
    if (is64) {
      WizardStep driver64{std::string("add the driver for ") + kEnvX64};
      driver64.ok = AddDriver(driver64, o, model, x64);
      if (!done(driver64)) return;
    }

    WizardStep port{"add a local port"};
    port.ok = Run(port, "R_AddLocalPort", {o.port, kLevel}).ok;
    if (!done(port)) return;

    WizardStep add{"add the printer"};
    std::string helper = LibraryFolder() + (is64 ? "RynTamGPM64.exe" : "RynTamGPM86.exe");
    add.ok = Run(add, "R_AddPrinter",
                 {"2", "NULL", printer, o.port, model, "WinPrint", o.language, "0", "", "0", helper})
                 .ok;
    printerAdded = add.ok;
    if (!add.ok) {
      // The queue stays created when the helper could not run: the removal must take it too.
      CallRecord all = Run(add, "R_LocalPrintersEnum", {""});
      printerAdded = Contains(LinesOf(all, "buffer"), printer);
      if (printerAdded) add.notes.push_back("the printer was created all the same; the removal deletes it");
    }
    if (!done(add)) return;

    WizardStep share{"share the printer"};
    std::string size = std::to_string(shareName.size() + 1);
    share.ok = Run(share, "R_SetPrinterShared", {printer, "1", shareName, size}).ok;
    if (share.ok) share.ok = Run(share, "R_IsPrinterShared", {printer}).result == kSharedAnswer;
    if (!done(share)) return;

    WizardStep page{"print a test page into a file"};
    if (hooks.beforeTestPage) hooks.beforeTestPage(o.testPageFile);
    page.ok = Run(page, "R_PrintTestPage", {printer, "1", "0"}).ok;
    if (page.ok) page.notes.push_back("test page: " + o.testPageFile);
    if (page.ok && hooks.pictureOfTestPage) {
      std::string picture = hooks.pictureOfTestPage(printer);
      page.notes.push_back(picture.empty() ? "no picture of the page" : "picture of the page: " + picture);
    }
    if (!done(page)) return;

    WizardStep printers{"list the printers"};
    CallRecord all = Run(printers, "R_LocalPrintersEnum", {""});
    printers.ok = all.ok && Contains(LinesOf(all, "buffer"), printer);
    if (all.ok && !printers.ok) printers.notes.push_back("\"" + printer + "\" is not listed");
    done(printers);
  };
  install();

  // ---- the removal path: what the install made goes again ----
  if (printerAdded) {
    WizardStep del{"delete the printer"};
    del.ok = Run(del, "R_DeletePrinter", {printer, "2"}).ok;
    del.notes.push_back("the local port " + o.port + " stays: no export deletes a port");
    done(del);
  }
  for (DriverPlan* plan : {&x64, &x86}) {
    if (!plan->added) continue;
    WizardStep del{std::string("delete the driver for ") + plan->environment + " and its files"};
    del.ok = DeleteDriver(del, model, *plan);
    done(del);
  }
  return allOk;
}

}  // namespace selvinhost
