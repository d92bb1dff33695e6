// Display texts of parameter values.
#pragma once

namespace quinbey {

// The text for `value` of parameter `index` (0 Mode, 1-9 the track parameters). Mode names
// are static texts; every other text is written into the library's one 16-character value
// buffer, valid until the next call. An unknown index or Mode value returns that buffer
// with whatever it held.
const char* DescribeProtectionValue(int index, int value);

}  // namespace quinbey
