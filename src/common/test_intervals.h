#pragma once

namespace kvt {

// The interval of a periodic check: `productMs`, unless the test setting for this timer is
// set. The test setting is the environment variable KVT_TEST_<NAME>_MS, the timer's name in
// capitals (KVT_TEST_STATUSCHECK_MS=3000 makes `statuscheck` tick every 3 s); it exists so
// that tests and the virtual machine's dial cases can watch a check of 15 or 218 seconds'
// period without waiting that long. It is read when the timer's owner is made, only where it
// is set, and the user's own settings never change these intervals. A value that is not a
// whole number of milliseconds from 1 to `productMs` is ignored with a warning on standard
// error.
int CheckIntervalMs(const char* timerName, int productMs);

} // namespace kvt
