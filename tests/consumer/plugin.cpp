// SPDX-License-Identifier: MIT
// A shared object of the consumer's own with the checks in it, which the host program calls.
// Linked with the library's archives it holds a copy of the library, which is only possible
// when the archives are position-independent.
#include "checks.h"

extern "C" __attribute__((visibility("default"))) int consumerPluginChecks() {
    return consumerChecks("consumer plugin");
}
