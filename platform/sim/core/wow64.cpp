// WOW64 as a 32-bit process sees it on a 64-bit system: the file-system redirector (System32 to
// SysWOW64, Sysnative to System32, the exempt folders) and the registry redirector (HKLM\SOFTWARE
// to its Wow6432Node, the shared keys not).
#include "machine.h"

namespace sim {

namespace {

// Whether `path` is `folder` or lies below it; `rest` is what follows the folder ("" or "\...").
bool under(u16view path, u16view folder, u16view* rest) {
  if (path.size() < folder.size() || !equalNoCase(path.substr(0, folder.size()), folder)) return false;
  if (path.size() > folder.size() && path[folder.size()] != u'\\') return false;
  *rest = path.substr(folder.size());
  return true;
}

// The folders of System32 that a 32-bit process sees as they are.
bool exemptFromRedirection(u16view rest) {
  static const char16_t* const kExempt[] = {u"\\catroot", u"\\catroot2", u"\\driverstore", u"\\drivers\\etc",
                                            u"\\logfiles", u"\\spool"};
  for (const char16_t* folder : kExempt) {
    u16view tail;
    if (under(rest, folder, &tail)) return true;
  }
  return false;
}

}  // namespace

bool Machine::underWow64() const { return os.process32 && os.systemArchitecture == 9 /*AMD64*/; }

u16 Machine::wow64Dir() const { return joinPath(windowsDir, u"SysWOW64"); }

u16 Machine::callerPath(u16view path) const {
  u16 full = fullPath(path);
  if (full.empty() || !underWow64() || fsRedirectionOff) return full;
  u16view rest;
  if (under(full, joinPath(windowsDir, u"Sysnative"), &rest)) return systemDir + u16(rest);
  if (under(full, systemDir, &rest) && !exemptFromRedirection(rest)) return wow64Dir() + u16(rest);
  return full;
}

u16 Machine::registryView(u16view path, bool view32) {
  if (!view32) return u16(path);
  u16view rest;
  if (!under(path, u"HKLM\\SOFTWARE", &rest) && !under(path, u"HKEY_LOCAL_MACHINE\\SOFTWARE", &rest))
    return u16(path);
  const size_t root = path.size() - rest.size();
  // Keys the two views share, as a 64-bit Windows 7 and later keeps them (the registry
  // redirector's list of shared keys): a 32-bit process reaches the 64-bit key.
  static const char16_t* const kShared[] = {
      u"\\Wow6432Node",  // named outright: the 32-bit view itself
      u"\\Clients",
      u"\\Microsoft\\Cryptography\\Calais\\Current",
      u"\\Microsoft\\Cryptography\\Calais\\Readers",
      u"\\Microsoft\\Cryptography\\Services",
      u"\\Microsoft\\CTF\\SystemShared",
      u"\\Microsoft\\CTF\\TIP",
      u"\\Microsoft\\DFS",
      u"\\Microsoft\\Driver Signing",
      u"\\Microsoft\\EnterpriseCertificates",
      u"\\Microsoft\\EventSystem",
      u"\\Microsoft\\MSMQ",
      u"\\Microsoft\\Non-Driver Signing",
      u"\\Microsoft\\Notepad\\DefaultFonts",
      u"\\Microsoft\\OLE",
      u"\\Microsoft\\RAS",
      u"\\Microsoft\\RPC",
      u"\\Microsoft\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo",
      u"\\Microsoft\\SystemCertificates",
      u"\\Microsoft\\TermServLicensing",
      u"\\Microsoft\\TransactionServer",
      u"\\Microsoft\\Windows\\CurrentVersion\\App Management",
      u"\\Microsoft\\Windows\\CurrentVersion\\App Paths",
      u"\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
      u"\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
      u"\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
      u"\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
      u"\\Microsoft\\Windows\\CurrentVersion\\Group Policy",
      u"\\Microsoft\\Windows\\CurrentVersion\\Policies",
      u"\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
      u"\\Microsoft\\Windows\\CurrentVersion\\Setup",
      u"\\Microsoft\\Windows\\CurrentVersion\\Telephony",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\CCM",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Console",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\FontLink",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Perflib",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Ports",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Print",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
      u"\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
      u"\\Policies",
      u"\\RegisteredApplications",
  };
  for (const char16_t* key : kShared) {
    u16view tail;
    if (under(rest, key, &tail)) return u16(path);
  }
  // HKLM\SOFTWARE\Classes is shared but for the keys of COM classes, which the 32-bit view keeps
  // under Classes\Wow6432Node.
  u16view classTail;
  if (under(rest, u"\\Classes", &classTail)) {
    static const char16_t* const kRedirectedClasses[] = {u"\\CLSID", u"\\DirectShow", u"\\Interface",
                                                         u"\\Media Type", u"\\MediaFoundation"};
    for (const char16_t* key : kRedirectedClasses) {
      u16view tail;
      if (under(classTail, key, &tail))
        return u16(path.substr(0, root)) + u"\\Classes\\Wow6432Node" + u16(classTail);
    }
    return u16(path);
  }
  return u16(path.substr(0, root)) + u"\\Wow6432Node" + u16(rest);
}

}  // namespace sim
