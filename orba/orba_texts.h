// What Valdre ORBA shows: its parameter value texts and its about box.
#pragma once

namespace valdre {

// The display text of `value` for parameter `index`. Texts live in one buffer shared by every
// ORBA of the library and stay valid until the next call; an index outside the table leaves
// the buffer as it was and returns it.
const char* DescribeOrbaValue(int index, int value);

extern const char AboutCaption[];
extern const char AboutText[];

}  // namespace valdre
