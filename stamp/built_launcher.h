// The launcher that this build made (run-css.exe), which the command
// compares launchers with to tell whether they are genuine.
#pragma once

#include "bytes.h"

namespace stamp {

ByteView BuiltLauncher();

}  // namespace stamp
