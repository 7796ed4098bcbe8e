/*
 * While armed, counts each malloc call and returns null once the granted number is used up;
 * otherwise it passes calls straight to the real allocator. The state is unlocked globals.
 */
#include "failing_malloc.h"

#include <cstddef>

extern "C" void* __real_malloc(std::size_t size);

namespace {

bool armed = false;
int allowed = 0;
int calls = 0;

}  // namespace

namespace failing_malloc {

void FailAfter(int count) {
  armed = true;
  allowed = count;
  calls = 0;
}

void Disarm() { armed = false; }

int Calls() { return calls; }

}  // namespace failing_malloc

extern "C" void* __wrap_malloc(std::size_t size) {
  if (armed) {
    ++calls;
    if (allowed-- <= 0) {
      return nullptr;
    }
  }
  return __real_malloc(size);
}
