/*
 * Passes the exported model query to Answer with the built-in caller key.
 */
#include "model_driver.h"

#define MODELDRV_WIDE(s) W(s)

extern "C" INT WINAPI AcquirePrinterModelName(INT first, WCHAR* text, const WCHAR* callerKey) {
  return modeldrv::Answer(first, text, callerKey, MODELDRV_WIDE(RYNTAM_CALLER_KEY));
}
