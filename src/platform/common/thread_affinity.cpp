/*
 * Reports a call on the wrong thread to stderr, then aborts the process.
 */
#include "platform/common/thread_affinity.h"

#include <cstdio>
#include <cstdlib>

namespace marvis::platform {

void ThreadAffinity::Fail(const char* operation) {
  std::fprintf(stderr, "%s must run on the GUI thread\n", operation);
  std::abort();
}

}  // namespace marvis::platform
