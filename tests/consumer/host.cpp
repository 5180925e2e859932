// SPDX-License-Identifier: MIT
// Runs the checks inside the consumer's shared object.
extern "C" int consumerPluginChecks();

int main() {
    return consumerPluginChecks() ? 1 : 0;
}
