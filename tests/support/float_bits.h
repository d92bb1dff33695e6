// Float samples compared bit for bit. The machines' arithmetic is laid down exactly, so an
// output is compared with its reference by bits: a comparison by value would take -0 for 0
// and could never match a NaN.
#pragma once

#include <cstring>
#include <vector>

namespace tickrack::test {

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Index of the first float whose bits differ, or -1 when none does; 0 when the sizes differ.
inline long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i])) return static_cast<long>(i);
    return -1;
}

}  // namespace tickrack::test
