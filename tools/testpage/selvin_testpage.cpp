// selvin-testpage: prints Selvin's test page on a sample printer of the simulated machine and
// writes a picture of the page.
// Usage: selvin-testpage [<picture.png>]   (default: testpage.png)
#include <cstdio>
#include <string>

#include "include/selvin.h"
#include "platform/sim/gdi32/gdi_store.h"
#include "platform/sim/core/machine.h"
#include "platform/sim/gdi32/render/page_render.h"
#include "sample_plotter.h"

// Sets the machine up, prints, checks the job and draws its first page, in that order. The exit
// code is 0 only when the picture was written; each failure prints its reason to stderr and gives
// 1.
int main(int argc, char** argv) {
  using testpage::kPictureDpi;
  using testpage::kSamplePrinter;
  std::string out = argc > 1 ? argv[1] : "testpage.png";
  sim::Machine machine;
  // R_PrintTestPage takes no machine argument, so this scope has to be open when it is called for
  // the job to land in this machine.
  sim::ScopedMachine scope(machine);
  if (!testpage::setUpSamplePlotter(machine)) {
    std::fprintf(stderr, "selvin-testpage: the sample machine cannot be set up\n");
    return 1;
  }
  DWORD result = R_PrintTestPage(kSamplePrinter, 0, nullptr);
  const sim::gdi::Job* job = machine.drawing().lastJob(sim::fromAnsi(kSamplePrinter));
  std::printf("R_PrintTestPage(\"%s\", 0, NULL) = %u\n", kSamplePrinter, static_cast<unsigned>(result));
  // A result of 1 is not enough: a job with at least one page must exist, because pages.front() is
  // read below.
  if (result != 1 || !job || job->pages.empty()) {
    std::fprintf(stderr, "selvin-testpage: no page was printed\n");
    return 1;
  }
  std::printf("%s", sim::gdi::describe(job->pages.front()).c_str());
  if (!sim::render::writePng(sim::render::renderPage(job->pages.front(), job->device, kPictureDpi), out)) {
    std::fprintf(stderr, "selvin-testpage: %s cannot be written\n", out.c_str());
    return 1;
  }
  std::printf("test page picture (%d dpi): %s\n", kPictureDpi, out.c_str());
  return 0;
}
