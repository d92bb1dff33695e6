// Saved machine state over byte buffers: what Init reads and Save writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/host.h"

namespace tickrack::engine {

// Reads a machine's saved bytes in order. Reading past the end yields zeros, and a
// negative count reads nothing: nothing outside the buffer is ever touched.
class ByteDataInput final : public DataInput {
public:
    explicit ByteDataInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // [machine's Init] copies the next `count` bytes to `dst`.
    void Read(void* dst, int count) override;
    size_t position() const { return position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// Collects what a machine's Save writes.
class ByteDataOutput final : public DataOutput {
public:
    // [machine's Save] appends `count` bytes.
    void Write(const void* src, int count) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace tickrack::engine
