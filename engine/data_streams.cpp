/*
 * Reads from a byte vector at a moving position, and appends writes to a growing vector.
 */
#include "data_streams.h"

#include <algorithm>
#include <cstring>

namespace tickrack::engine {

void ByteDataInput::Read(void* dst, int count) {
    if (dst == nullptr || count <= 0) return;
    auto* out = static_cast<uint8_t*>(dst);
    const size_t wanted = static_cast<size_t>(count);
    // Clamped to what is left, e.g. 10 bytes wanted with 4 left copies 4 and zero-fills the other
    // 6.
    const size_t available = std::min(wanted, bytes_.size() - position_);
    if (available > 0) std::memcpy(out, bytes_.data() + position_, available);
    std::memset(out + available, 0, wanted - available);
    position_ += available;
}

void ByteDataOutput::Write(const void* src, int count) {
    if (src == nullptr || count <= 0) return;
    const auto* in = static_cast<const uint8_t*>(src);
    bytes_.insert(bytes_.end(), in, in + count);
}

}  // namespace tickrack::engine
