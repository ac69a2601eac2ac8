// The one rule of every export of Selvin and Dravo: no exception crosses the C boundary. Each
// export is a thin wrapper that runs its work through Guarded, which turns an exception thrown
// inside the kit (std::bad_alloc from a container, above all) into the export's documented
// failure value.
#pragma once

#include <utility>

namespace kit {

// Runs `work` and returns its result, or `onFailure` when it throws.
template <class R, class Work>
R Guarded(R onFailure, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return onFailure;
  }
}

// For an export with an out-parameter to set as well: `onFailure()` gives the result.
template <class Work, class OnFailure>
auto GuardedWith(OnFailure&& onFailure, Work&& work) noexcept -> decltype(onFailure()) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return onFailure();
  }
}

// For an export without a result.
template <class Work>
void Guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
  }
}

}  // namespace kit
