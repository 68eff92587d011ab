#pragma once

namespace engine {

// Makes every number and date the process formats or parses follow the
// invariant rules (decimal point, no digit grouping), whatever the user's
// locale: the C library's and the C++ global locale both become "C".
// Called once at start-up, on the main thread, before other threads exist.
void useInvariantNumberFormat();

}  // namespace engine
