// selvin-host: the reference host of Selvin.dll, the wizard's library.
//
// It calls any of the 46 exports by name with typed arguments, prints the result as the export's
// style reads it and decodes the outputs, or walks the wizard's main path (--wizard). Off Windows
// it works on a saved simulated machine (--new-machine makes a sample one); on Windows it loads
// Selvin.dll. Exit status: 0 when every call succeeded, 1 when one failed, 2 when the host could
// not run (usage, a machine that cannot be loaded or saved, a library that cannot be loaded).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/kit_version.h"
#include "platform/win32.h"
#include "tools/sample_machine.h"
#include "tools/selvin_exports.h"
#include "tools/selvin_wizard.h"
#if !KIT_ON_WINDOWS
#include "tools/machine_lock.h"
#include "tools/selvin_machine.h"
#endif

namespace {

using selvinhost::CallRecord;
using selvinhost::Output;
using Json = nlohmann::json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Covers every stop before the call, and a failed save after it, so this status can follow a call
// that itself succeeded.
constexpr int kExitUsage = 2;

// The printer and port the wizard makes unless told otherwise.
constexpr char kDefaultPort[] = "C:\\RynPlots\\plot.prn";
constexpr char kDefaultLanguage[] = "US";
constexpr char kDefaultTestPage[] = "C:\\Users\\Public\\Documents\\RynPrintTestPage.prn";

// The result as the export's style shows it: style R in hexadecimal, the others in decimal, and
// empty text for an export that returns nothing. A result of 255 reads "0xff" in style R and "255"
// elsewhere. A record whose export name is not found falls back to decimal.
std::string ResultText(const CallRecord& c) {
  if (!c.hasResult) return "";
  const selvinhost::Export* e = selvinhost::FindExport(c.exportName);
  // Large enough for both formats: a 64-bit decimal takes at most 20 characters with its sign, the
  // hexadecimal form 18, plus the closing null.
  char text[32];
  if (e && selvinhost::StyleOf(*e) == selvinhost::Style::R)
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(c.result));
  else
    std::snprintf(text, sizeof(text), "%lld", c.result);
  return text;
}

// Writes the call as one line, "name(arguments) = result: meaning", without the "= result" part
// when there is no result. The outputs follow, indented two spaces further, only when withOutputs
// is set.
void PrintCall(const CallRecord& c, bool withOutputs, const char* indent) {
  std::string args;
  for (size_t i = 0; i < c.arguments.size(); ++i) args += (i ? ", " : "") + selvinhost::ArgumentText(c.arguments[i]);
  if (c.hasResult)
    std::printf("%s%s(%s) = %s: %s\n", indent, c.exportName.c_str(), args.c_str(), ResultText(c).c_str(),
                c.meaning.c_str());
  else
    std::printf("%s%s(%s): %s\n", indent, c.exportName.c_str(), args.c_str(), c.meaning.c_str());
  if (!withOutputs) return;
  for (const Output& o : c.outputs) {
    switch (o.kind) {
      case Output::Number: std::printf("%s  %s = %lld\n", indent, o.name.c_str(), o.number); break;
      // Padded to at least eight digits, so 5 shows as 0x00000005, unlike a style R result, which
      // ResultText leaves unpadded.
      case Output::Hex:
        std::printf("%s  %s = 0x%08llx\n", indent, o.name.c_str(), static_cast<unsigned long long>(o.number));
        break;
      // A Text output holds at most one item; with none it prints as "" and lines[0] is not
      // touched.
      case Output::Text:
        std::printf("%s  %s = \"%s\"\n", indent, o.name.c_str(), o.lines.empty() ? "" : o.lines[0].c_str());
        break;
      case Output::Lines:
        // The count comes first, so an empty list still shows, as "(0)".
        std::printf("%s  %s (%zu):\n", indent, o.name.c_str(), o.lines.size());
        for (const std::string& line : o.lines) std::printf("%s    %s\n", indent, line.c_str());
        break;
    }
  }
}

// Every call of one export: the answering call with its outputs, the earlier ones (a buffer too
// small) on a line each.
void PrintCalls(const std::vector<CallRecord>& calls, const char* indent) {
  for (const CallRecord& c : calls) {
    // After one retry there are two records: the first is marked retried and prints without
    // outputs, the second prints with them.
    PrintCall(c, !c.retried, indent);
    if (c.retried) std::printf("%s  (the buffer is too small: called again with a larger one)\n", indent);
  }
}

// Builds the JSON form of one call. Outputs are keyed by name, so within one call the names have
// to differ or the later one replaces the earlier.
Json JsonOf(const CallRecord& c) {
  Json outputs = Json::object();
  for (const Output& o : c.outputs) {
    // JSON has no hexadecimal numbers, so a Hex output goes out as a plain number and its reader
    // must format it.
    if (o.kind == Output::Number || o.kind == Output::Hex) outputs[o.name] = o.number;
    else if (o.kind == Output::Text) outputs[o.name] = o.lines.empty() ? std::string() : o.lines[0];
    else outputs[o.name] = o.lines;
  }
  // Made an array explicitly, so a call without arguments gives [] and not null.
  Json arguments = Json::array();
  // Only Number arguments become JSON numbers. Text and Host arguments both go out as strings, so
  // "NULL" typed by the user and "NULL" passed by the host look the same here.
  for (const selvinhost::Argument& a : c.arguments)
    arguments.push_back(a.kind == selvinhost::Argument::Number ? Json(a.number) : Json(a.text));
  // Each inner pair starts with a string, which is what makes the JSON library read these braces
  // as an object and not as an array.
  Json j = {{"export", c.exportName}, {"arguments", arguments}, {"meaning", c.meaning}, {"ok", c.ok},
            {"retried", c.retried}, {"outputs", outputs}};
  // The key is present in every record; null tells an export without a result from one that
  // returned 0.
  j["result"] = c.hasResult ? Json(c.result) : Json(nullptr);
  return j;
}

Json JsonOf(const std::vector<CallRecord>& calls) {
  Json out = Json::array();
  for (const CallRecord& c : calls) out.push_back(JsonOf(c));
  return out;
}

// The package folder as the exports take it (a Windows path with its trailing backslash); off
// Windows the folder is copied into the machine first.
bool PreparePackage(const std::string& hostFolder, std::string& folder) {
#if KIT_ON_WINDOWS
  char full[MAX_PATH] = {};
  DWORD n = GetFullPathNameA(hostFolder.c_str(), MAX_PATH, full, nullptr);
  // When the buffer is too small, GetFullPathNameA returns the size it needs and not the length
  // written, so a value of MAX_PATH or more means `full` holds no usable path.
  if (n == 0 || n >= MAX_PATH) return false;
  DWORD attributes = GetFileAttributesA(full);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled out
  // before that bit is tested.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  folder = full;
  if (folder.back() != '\\') folder += "\\";
  return true;
#else
  // Works on the current machine, so main calls this only after it has put its machine in use.
  return selvinhost::CopyPackage(sim::Machine::current(), hostFolder, folder);
#endif
}

bool IsFolder(const std::string& path) {
#if KIT_ON_WINDOWS
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  // With an error_code the test does not throw: a missing or unreadable path simply counts as no
  // folder.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
#endif
}

const char* kExitText =
    "Exit status: 0 every call succeeded (or --help, --version); 1 a call failed; 2 the host could not run\n"
    "(a usage error, a machine that cannot be loaded, locked or saved, Selvin.dll that cannot be loaded).\n"
    "Arguments are typed as --exports shows: text, list (names separated by line feeds, or by commas\n"
    "when it has none), number (decimal or 0x...), flag (0 or 1), window (a number). Output buffers,\n"
    "their sizes and the out-parameters are the host's; put -- before arguments that start with '-'.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"selvin-host: calls an export of Selvin.dll by name, or walks the wizard's main path", "selvin-host"};
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("selvin-host ") + KIT_VERSION_TEXT, "the kit's version");
  app.footer(kExitText);

  std::string machineDir = ".demo/machine", packageDir, exportName;
  std::vector<std::string> args;
  bool fresh = false, wizard = false, listExports = false, json = false;
  double waitSeconds = -1;
  std::string model, printer, port = kDefaultPort, language = kDefaultLanguage, shareName,
                               testPage = kDefaultTestPage;
  app.add_option("--machine", machineDir, "the saved simulated machine to work on (default .demo/machine)");
  app.add_flag("--new-machine", fresh,
               "make a sample machine (64-bit Windows 10 22H2, two plotters on TCP/IP ports) in the folder when none "
               "is saved there");
  unsigned codePage = 1252;
  app.add_option("--code-page", codePage,
                 "the new machine's ANSI code page, which the \"A\" exports' texts are in: 1252 (Western, the "
                 "default), 932 (Japanese), 936 (Simplified Chinese), 949 (Korean) or 950 (Traditional Chinese); the "
                 "host shows them and takes them as UTF-8");
  app.add_option("--package", packageDir,
                 "the driver package folder (oemsetup.inf and the driver files); off Windows it is copied into the "
                 "machine, and its folder there is printed");
  app.add_flag("--wizard", wizard, "walk the wizard's main path with the package (needs --package), then remove it");
  app.add_flag("--exports", listExports, "list the 46 exports with their signatures and result styles");
  app.add_flag("--json", json, "print one JSON document instead of the text");
  app.add_option("--wait", waitSeconds,
                 "wait at most SECONDS while another run works on the machine (default: as long as it takes)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--model", model, "--wizard: the model to install (default: the package's first)");
  app.add_option("--printer", printer, "--wizard: the printer's name (default: the model's)");
  app.add_option("--port", port, "--wizard: the local port (default C:\\RynPlots\\plot.prn)");
  app.add_option("--language", language, "--wizard: the printer's language code (default US)");
  app.add_option("--share", shareName, "--wizard: the share name (default: the printer's letters and digits)");
  app.add_option("--test-page", testPage,
                 "the file the test page's save dialog answers with, off Windows (default "
                 "C:\\Users\\Public\\Documents\\RynPrintTestPage.prn)");
  app.add_option("export", exportName, "the export to call (see --exports)");
  app.add_option("args", args, "the export's arguments");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "selvin-host: %s\nRun selvin-host --help for the options.\n", e.what());
    return kExitUsage;
  }
  auto usage = [](const std::string& why) {
    std::fprintf(stderr, "selvin-host: %s\nRun selvin-host --help for the options.\n", why.c_str());
    return kExitUsage;
  };

  // ---- every argument is checked before a machine is made or changed ----
  int modes = (wizard ? 1 : 0) + (listExports ? 1 : 0) + (exportName.empty() ? 0 : 1);
  if (modes == 0) return usage("name an export, or give --wizard or --exports");
  if (modes > 1) return usage(listExports ? "--exports takes no export and no --wizard"
                                          : "--wizard calls the exports itself: give no export");
  const selvinhost::Export* chosen = nullptr;
  if (!exportName.empty()) {
    chosen = selvinhost::FindExport(exportName);
    if (!chosen) return usage("Selvin.dll has no export \"" + exportName + "\" (see --exports)");
    std::string error;
    if (!selvinhost::CheckArguments(*chosen, args, error))
      return usage(error + "\nusage: selvin-host [options] " + selvinhost::Signature(*chosen));
  }
  if (!kittools::KnownCodePage(codePage))
    return usage("--code-page takes 1252, 932, 936, 949 or 950, not " + std::to_string(codePage));
  if (wizard && packageDir.empty()) return usage("--wizard needs --package DIR");
  if (!packageDir.empty() && !IsFolder(packageDir)) return usage("no package folder " + packageDir);
  if (wizard && (port.empty() || language.empty())) return usage("--port and --language take a value");

  if (listExports) {
    Json list = Json::array();
    for (const selvinhost::Export* e : selvinhost::Exports()) {
      if (json)
        list.push_back({{"name", selvinhost::NameOf(*e)}, {"signature", selvinhost::Signature(*e)},
                        {"style", selvinhost::StyleText(*e)}});
      else
        std::printf("%s  style %s\n", selvinhost::Signature(*e).c_str(), selvinhost::StyleText(*e).c_str());
    }
    if (json) std::printf("%s\n", Json{{"exports", list}}.dump(2).c_str());
    return kExitOk;
  }

  Json doc = Json::object();
#if !KIT_ON_WINDOWS
  // A saved machine is never replaced behind the user's back: one that cannot be read is an
  // error, and so is a folder without a machine unless --new-machine asks for a sample machine.
  std::error_code ec;
  if (!fresh && !std::filesystem::exists(std::filesystem::path(machineDir) / "machine.txt", ec)) {
    std::fprintf(stderr, "selvin-host: no machine in %s (give --new-machine to make a sample machine there)\n",
                 machineDir.c_str());
    return kExitUsage;
  }
  // Runs on one machine folder take turns (with dravo-host too); every export may change it.
  kittools::MachineLock lock;
  std::string lockError;
  if (!lock.Acquire(machineDir, kittools::MachineLock::Kind::Exclusive, waitSeconds, lockError)) {
    std::fprintf(stderr, "selvin-host: %s\n", lockError.c_str());
    return kExitUsage;
  }
  bool made = false;
  std::string machineError;
  std::unique_ptr<sim::Machine> machine = selvinhost::OpenMachine(machineDir, fresh, made, machineError, codePage, app.count("--code-page") > 0);
  if (!machine) {
    std::fprintf(stderr, "selvin-host: %s\n", machineError.c_str());
    return kExitUsage;
  }
  sim::ScopedMachine use(*machine);
  selvinhost::InstallLibrary(*machine);
  doc["machine"] = {{"folder", machineDir}, {"new", made}};
  if (!json) std::printf("machine: %s%s\n", made ? "new sample machine in " : "", machineDir.c_str());
#else
  (void)fresh;  // the Windows host works on the real system, in its own code page
  (void)codePage;
  (void)waitSeconds;
#endif

  std::string bindError;
  if (!selvinhost::BindExports(bindError)) {
    std::fprintf(stderr, "selvin-host: %s\n", bindError.c_str());
    return kExitUsage;
  }

  std::string folder;
  if (!packageDir.empty()) {
    if (!PreparePackage(packageDir, folder)) {
      std::fprintf(stderr, "selvin-host: the package folder %s cannot be read\n", packageDir.c_str());
      return kExitUsage;
    }
    doc["package"] = folder;
    if (!json) std::printf("package: %s\n", folder.c_str());
  }

  selvinhost::WizardHooks hooks;
#if !KIT_ON_WINDOWS
  hooks.beforeTestPage = [&](const std::string& file) { selvinhost::AnswerSaveDialog(*machine, file); };
  hooks.pictureOfTestPage = [&](const std::string& name) {
    std::string png = testPage;
    size_t dot = png.find_last_of('.');
    png = (dot != std::string::npos && dot > png.find_last_of('\\') ? png.substr(0, dot) : png) + ".png";
    return selvinhost::PictureOfLastPage(*machine, name, png);
  };
#endif

  bool ok = true;
  if (wizard) {
    selvinhost::WizardOptions options;
    options.package = folder;
    options.model = model;
    options.printer = printer;
    options.port = port;
    options.language = language;
    options.testPageFile = testPage;
    options.shareName = shareName;
    Json steps = Json::array();
    ok = selvinhost::RunWizard(options, hooks, [&](const selvinhost::WizardStep& step) {
      if (json) {
        steps.push_back({{"step", step.title}, {"ok", step.ok}, {"notes", step.notes}, {"calls", JsonOf(step.calls)}});
        return;
      }
      std::printf("\n== %s: %s ==\n", step.title.c_str(), step.ok ? "ok" : "FAILED");
      PrintCalls(step.calls, "  ");
      for (const std::string& note : step.notes) std::printf("  - %s\n", note.c_str());
    });
    doc["wizard"] = {{"steps", steps}};
    if (!json) std::printf("\nwizard: %s\n", ok ? "every step succeeded" : "a step failed");
  } else {
    // Printing to a file off Windows: the save dialog answers with the --test-page file.
    bool testPageToFile = exportName == "R_PrintTestPage" && args.size() >= 2 && args[1] != "0" &&
                          args[1] != "false" && args[1] != "no";
    if (testPageToFile && hooks.beforeTestPage) hooks.beforeTestPage(testPage);
    std::vector<CallRecord> calls = selvinhost::Call(*chosen, args);
    ok = calls.back().ok;
    doc["export"] = exportName;
    doc["arguments"] = args;
    doc["calls"] = JsonOf(calls);
    if (!json) PrintCalls(calls, "");
    if (testPageToFile && ok && hooks.pictureOfTestPage) {
      std::string picture = hooks.pictureOfTestPage(args[0]);
      doc["picture"] = picture;
      if (!json && !picture.empty()) std::printf("picture of the page: %s\n", picture.c_str());
    }
  }
  doc["ok"] = ok;

#if !KIT_ON_WINDOWS
  if (!machine->save(machineDir)) {
    std::fprintf(stderr, "selvin-host: cannot save the machine to %s\n", machineDir.c_str());
    return kExitUsage;
  }
#endif
  if (json) std::printf("%s\n", doc.dump(2).c_str());
  return ok ? kExitOk : kExitFailed;
}
