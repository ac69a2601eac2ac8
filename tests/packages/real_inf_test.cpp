// The model-list readers on printer INF files that other makers and Microsoft's driver samples
// ship (UTF-16 and ANSI), read from the corpus folder next to the repository
// (../shared/data/real-inf, origins in its MANIFEST.tsv). For each file and each system the
// models section is the one its "Manufacturer" line names for that system, as the setup services
// choose it on the simulated Windows 7 SP1; both libraries must give that section's models.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/inf_reader.h"
#include "include/selvin.h"
#include "kit_test.h"

namespace {

using WText = std::basic_string<WCHAR>;

#ifndef KIT_REAL_INF_DIR
#define KIT_REAL_INF_DIR "../shared/data/real-inf"
#endif

struct File {
  const char* name;
  const char* x86;  // the models section on 32-bit Windows; "" none
  const char* x64;  // on 64-bit Windows
};

// The sections each file's first "Manufacturer" line names, chosen for Windows 7 SP1 (6.1.7601).
const File kFiles[] = {
    {"01_ptpcplpr.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"02_bitmap.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"03_gdlsmpl.inf", "Fabrikam.NTx86", "Fabrikam.NTamd64"},
    {"04_oemdll.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"05_oemprean.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"06_uisamples.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"07_uniuirep.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"08_winxp.inf", "Microsoft", "Microsoft.NTamd64"},  // no x86 decoration: the plain section
    {"09_xdsmpl.inf", "Standard.NTx86.6.0", "Standard.NTamd64.6.0"},
    {"10_xpsrassmpl.inf", "Standard.NTx86.6.1", "Standard.NTamd64.6.1"},
    {"11_AutoCnfg.inf", "Standard.NTx86", "Standard.NTamd64"},
    {"12_usb_host_based_sample.inf", "Standard.NTx86", "Standard.NTamd64"},
    {"13_oemdll.inf", "Microsoft.NTx86", "Microsoft.NTamd64"},
    {"14_POSDRVx64.INF", "POS", "POS.NTamd64"},
    {"15_FFE3MPLWJ.INF", "", "IDPFS.NTamd64.6.0"},
    {"16_FFBR2PLWJ.INF", "", "IDPFS.NTamd64.6.0"},
    {"17_FFGRFPLWJ.INF", "", "IDPFS.NTamd64.6.0"},
    {"18_FFSOBPLWJ.INF", "", "IDPFS.NTamd64.6.0"},
    {"19_oemsetup.inf", "", "Gestetner.NTamd64"},
    {"20_CNP60MA64.INF", "Canon", "Canon.NTamd64.6.0"},
    {"21_KOAX5J__.inf", "", "KONICA MINOLTA.NTamd64.6.0"},
    {"22_x3UNIVX.inf", "", "Models.NTamd64.6.0"},
    {"23_KOAX8J__.inf", "", "KONICA MINOLTA.NTamd64.6.0"},
    {"24_oemsetup.inf", "Gestetner.NT.5.1", "Gestetner.NTamd64"},  // the named architecture first
    {"25_oemsetup.inf", "", "Gestetner.NTamd64"},
    {"26_OEMSETUP.inf", "Kyocera.NTx86.6.0", "Kyocera.NTamd64.6.0"},
    {"27_oemsetup.inf", "", "Gestetner.NTamd64"},
    {"28_oemsetup.inf", "", "Ricoh.NTamd64"},
    {"29_oem94.inf", "Microdrv", "Microdrv"},
    {"30_OEMPRINT.INF", "Epson", "Epson.NTamd64"},
    {"31_Microdrv.inf", "Microsoft", "Microsoft"},
    {"32_ghostpdf.inf", "Ghostscript", "Ghostscript.NTamd64"},
};

const char kFolder[] = "C:\\Pkg\\";
const WCHAR kWideFolder[] = W("C:\\Pkg\\");

bool ReadHostFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

// A section's keys and install sections as the setup services read them, by its name.
struct Section {
  std::vector<WText> wideKeys;
  std::vector<std::string> ansiKeys;
  std::string firstInstall;  // the first line's text before its first comma
};

Section ReadSection(const std::string& name) {
  Section out;
  HINF inf = SetupOpenInfFileA("C:\\Pkg\\oemsetup.inf", nullptr, INF_STYLE_WIN4, nullptr);
  EXPECT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT context{};
  if (SetupFindFirstLineA(inf, name.c_str(), nullptr, &context)) {
    do {
      WCHAR wide[512] = {};
      char ansi[512] = "";
      EXPECT_TRUE(SetupGetStringFieldW(&context, 0, wide, 512, nullptr));
      EXPECT_TRUE(SetupGetStringFieldA(&context, 0, ansi, 512, nullptr));
      out.wideKeys.push_back(wide);
      out.ansiKeys.push_back(ansi);
      if (out.ansiKeys.size() == 1) {
        char text[1024] = "";
        EXPECT_TRUE(SetupGetLineTextA(&context, nullptr, nullptr, nullptr, text, sizeof(text), nullptr));
        out.firstInstall = std::string(text).substr(0, std::string(text).find(','));
      }
    } while (SetupFindNextLine(&context, &context));
  }
  SetupCloseInfFile(inf);
  return out;
}

class RealInfTest : public kittest::KitTest {};

TEST_F(RealInfTest, ModelListsAreTheSectionsEachFileNamesForTheSystem) {
  std::string bytes;
  if (!ReadHostFile(std::string(KIT_REAL_INF_DIR) + "/MANIFEST.tsv", &bytes))
    GTEST_SKIP() << "no real INF corpus at " << KIT_REAL_INF_DIR;
  for (const File& file : kFiles) {
    ASSERT_TRUE(ReadHostFile(std::string(KIT_REAL_INF_DIR) + "/" + file.name, &bytes)) << file.name;
    machine().writeFile(u"C:\\Pkg\\oemsetup.inf", bytes);
    for (bool x64 : {false, true}) {
      const std::string section = x64 ? file.x64 : file.x86;
      SCOPED_TRACE(testing::Message() << file.name << (x64 ? " x64 " : " x86 ") << section);
      machine().os.systemArchitecture = x64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL;
      Section expected = section.empty() ? Section() : ReadSection(section);
      if (!section.empty()) {
        ASSERT_FALSE(expected.wideKeys.empty()) << "the section is in the file";
      }

      // Dravo: the distinct names, for the running system.
      std::vector<WText> distinct;
      for (const WText& key : expected.wideKeys)
        if (std::find(distinct.begin(), distinct.end(), key) == distinct.end()) distinct.push_back(key);
      std::vector<WText> models;
      DWORD count = 0;
      DWORD r = kit::EnumPackageModels<WCHAR>(&models, &count, kWideFolder);
      if (section.empty() || distinct.size() > kit::kMaxModels) {
        EXPECT_EQ(r, PVX_INF_INVALID);
      } else {
        EXPECT_EQ(r, PVX_OK);
        EXPECT_EQ(models, distinct);
      }

      // Selvin: the names with adjacent repeats left out, for the environment given.
      const char* environment = x64 ? "Windows x64" : "Windows NT x86";
      std::string joined;
      for (size_t i = 0; i < expected.ansiKeys.size(); ++i)
        if (i == 0 || expected.ansiKeys[i] != expected.ansiKeys[i - 1])
          joined += (joined.empty() ? "" : "\n") + expected.ansiKeys[i];
      std::vector<char> names(1 << 16, 0);
      r = R_GetModelName(names.data(), environment, static_cast<DWORD>(names.size()), kFolder);
      if (section.empty()) {
        EXPECT_NE(r, 0u);
      } else {
        EXPECT_EQ(r, 0u);
        EXPECT_EQ(std::string(names.data()), joined);
      }

      // A model's install section through both libraries, for the architecture asked.
      if (section.empty()) continue;
      WCHAR wide[256] = {};
      EXPECT_EQ(kit::GetModelInstallSection<WCHAR>(nullptr, x64 ? kit::Architecture::X64 : kit::Architecture::X86,
                                                   expected.wideKeys[0].c_str(), wide, 256, kWideFolder),
                PVX_OK);
      EXPECT_EQ(kittest::utf8(wide), expected.firstInstall);
      char ansi[256] = "";
      EXPECT_EQ(R_GetInstallSectionName(nullptr, environment, expected.ansiKeys[0].c_str(), ansi, sizeof(ansi), kFolder),
                0u);
      EXPECT_EQ(std::string(ansi), expected.firstInstall);
    }
  }
}

}  // namespace
