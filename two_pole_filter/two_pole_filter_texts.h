// Display texts of the filter's parameter values.
#pragma once

namespace pellam {

// Text for `value` of parameter `index`, or null for an index outside the table. The text
// lives in one 16-byte buffer shared by every machine of the library and stays valid until
// the next call.
const char* DescribeFilterValue(int index, int value);

}  // namespace pellam
