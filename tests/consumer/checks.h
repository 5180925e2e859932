// SPDX-License-Identifier: MIT
#ifndef CONSUMER_CHECKS_H
#define CONSUMER_CHECKS_H

/// Runs the consumer's checks, printing who and ok or FAILED; returns the number of failures.
int consumerChecks(const char* who);

#endif
