// Lets a test make the launcher's own allocations fail. The unit tests are
// linked with --wrap=malloc, so the launcher's calls of malloc come here.
#pragma once

namespace failing_malloc {

// From now on, lets count calls of malloc succeed and fails every one after.
void FailAfter(int count);

// Lets every call succeed again.
void Disarm();

// The calls of malloc made since FailAfter.
int Calls();

}  // namespace failing_malloc
