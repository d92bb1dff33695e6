// A fuzzer's input, read front to back as fixed-width fields. Past the end every read yields
// zeros, so any input, however short, is a whole session; and a mutation of one byte changes
// one field, which keeps libFuzzer's mutations close to the inputs they come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tickrack::fuzz {

class ByteStream {
public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    uint8_t Byte() { return empty() ? 0 : data_[position_++]; }
    uint16_t Word() {
        const uint8_t low = Byte();  // read in order: operands of | are not sequenced
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t Unsigned() {
        const uint16_t low = Word();
        return low | (static_cast<uint32_t>(Word()) << 16);
    }
    int32_t Int() { return static_cast<int32_t>(Unsigned()); }
    // Any bit pattern: NaN, infinities and denormals included.
    float Float() {
        const uint32_t bits = Unsigned();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Any whole number: often one at the edge of a common width (where overflows and
    // off-by-one faults live), otherwise any of them.
    int32_t AnyInt() {
        static constexpr int32_t Edges[] = {
            INT32_MIN, INT32_MIN + 1, -65536, -65535, -32769, -32768, -256, -255, -2, -1, 0, 1, 2,
            254, 255, 256, 32767, 32768, 65534, 65535, 65536, INT32_MAX - 1, INT32_MAX,
        };
        constexpr uint8_t EdgeCount = sizeof Edges / sizeof Edges[0];
        const uint8_t choice = Byte();
        return choice < 4 * EdgeCount ? Edges[choice % EdgeCount] : Int();
    }
    // A whole number in low..high (at most 2^32 values apart).
    int32_t InRange(int32_t low, int32_t high) {
        const uint64_t span = static_cast<uint64_t>(int64_t{high} - int64_t{low}) + 1;
        return static_cast<int32_t>(int64_t{low} + static_cast<int64_t>(Unsigned() % span));
    }
    std::vector<uint8_t> Bytes(size_t count) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) b = Byte();
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace tickrack::fuzz
