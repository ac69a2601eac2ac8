// The simulated machine's typefaces where no FreeType is built in (the Windows build of the
// simulated machine, dravo-sim.exe): no face can be loaded, so creating a font fails with a message
// that says why, and no text is measured or drawn. Nothing of printer installation needs text.
#include "gdi_fonts.h"

namespace sim::gdi::fonts {

std::string fileFor(const std::string&, int) { return ""; }

std::vector<std::string> searchFolders() { return {}; }

std::string findFile(const std::string&, const std::vector<std::string>&) { return ""; }

const Typeface* typefaceFor(const std::string& face, int, std::string* error) {
  if (error)
    *error = "this build of the simulated machine has no typefaces (it is built without FreeType): \"" + face +
             "\" cannot be measured or drawn";
  return nullptr;
}

std::mutex& drawingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace sim::gdi::fonts
