/*
 * Keeps entries in memory and stores them as a little-endian binary file: the signature, an entry
 * count, then for each entry a kind byte, the label length and label, and the data length and
 * data. ReadFile accepts only that layout, checking each kind and bounding each size.
 * FirstDifference walks two transcripts in step and reports the first entry that differs, giving
 * sample-level detail for matching float blocks.
 */
#include "transcript.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tickrack::test {

namespace {

constexpr char kMagic[8] = {'T', 'R', 'S', 'E', 'S', 'S', '0', '1'};

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Little-endian whatever the host byte order: 0x01020304 is written as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool GetU32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    // b[3] is widened to unsigned before shifting by 24, since a promoted byte of 0x80 or more
    // shifted as int would overflow.
    v = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Reassembles sample i from bytes 4i..4i+3.
uint32_t FloatBits(const std::vector<uint8_t>& data, size_t i) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(data[4 * i + k]) << (8 * k);
    return v;
}

float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Bytes entries list each byte in decimal, as label [1 255]; float blocks give only their sample
// count.
std::string Describe(const TranscriptEntry& e) {
    switch (e.kind) {
        case TranscriptEntry::Text:
            return e.label + " = \"" + std::string(e.data.begin(), e.data.end()) + "\"";
        case TranscriptEntry::NullText:
            return e.label + " = null";
        case TranscriptEntry::Floats:
            return e.label + " (" + std::to_string(e.data.size() / 4) + " samples)";
        case TranscriptEntry::Bytes:
            break;
    }
    std::string s = e.label;
    if (!e.data.empty()) s += " [";
    for (size_t i = 0; i < e.data.size(); ++i) s += (i ? " " : "") + std::to_string(e.data[i]);
    if (!e.data.empty()) s += "]";
    return s;
}

// Compares bit patterns, so +0 and -0 or two NaNs with different payloads count as different
// samples.
std::string SampleDifference(const TranscriptEntry& expected, const TranscriptEntry& actual) {
    const size_t n = expected.data.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = FloatBits(expected.data, i), b = FloatBits(actual.data, i);
        if (a == b) continue;
        char line[160];
        std::snprintf(line, sizeof line, ": sample %lu is %.9g (0x%08X), expected %.9g (0x%08X)",
                      static_cast<unsigned long>(i),
                      static_cast<double>(BitsToFloat(b)), static_cast<unsigned>(b),
                      static_cast<double>(BitsToFloat(a)), static_cast<unsigned>(a));
        return expected.label + line;
    }
    return expected.label + ": differs";
}

}  // namespace

// A null pointer gives empty data whatever size says.
void Transcript::Add(std::string label, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    entries_.push_back({TranscriptEntry::Bytes, std::move(label),
                        std::vector<uint8_t>(bytes, bytes + (bytes ? size : 0))});
}

void Transcript::AddText(std::string label, const char* text) {
    if (text == nullptr) {
        entries_.push_back({TranscriptEntry::NullText, std::move(label), {}});
        return;
    }
    entries_.push_back({TranscriptEntry::Text, std::move(label),
                        std::vector<uint8_t>(text, text + std::strlen(text))});
}

// Copies bit patterns with memcpy, so signed zeros and NaN payloads survive; a count of 0 gives
// empty data.
void Transcript::AddFloats(std::string label, const float* samples, int count) {
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], 4);
        PutU32(data, bits);
    }
    entries_.push_back({TranscriptEntry::Floats, std::move(label), std::move(data)});
}

// The whole file is built in memory and written in one call; success needs both a full write and a
// clean close, and release stops the deleter closing twice.
bool Transcript::WriteFile(const std::string& path) const {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(entries_.size()));
    for (const TranscriptEntry& e : entries_) {
        out.push_back(e.kind);
        PutU32(out, static_cast<uint32_t>(e.label.size()));
        out.insert(out.end(), e.label.begin(), e.label.end());
        PutU32(out, static_cast<uint32_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    File f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
    return std::fclose(f.release()) == 0 && written;
}

bool Transcript::ReadFile(const std::string& path) {
    // Cleared first, so a failed read leaves only the entries read before the failure.
    entries_.clear();
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    char magic[sizeof kMagic];
    uint32_t count = 0;
    if (std::fread(magic, 1, sizeof magic, f.get()) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof magic) != 0 || !GetU32(f.get(), count))
        return false;
    // Sizes are checked before resize, so a damaged length cannot force a huge allocation.
    constexpr uint32_t kLimit = 1u << 26;  // no entry of ours comes near this
    for (uint32_t i = 0; i < count; ++i) {
        TranscriptEntry e{};
        uint32_t labelSize = 0, dataSize = 0;
        const int kind = std::fgetc(f.get());
        // EOF from fgetc is -1 and fails this range check.
        if (kind < TranscriptEntry::Bytes || kind > TranscriptEntry::Floats) return false;
        e.kind = static_cast<TranscriptEntry::Kind>(kind);
        if (!GetU32(f.get(), labelSize) || labelSize > kLimit) return false;
        e.label.resize(labelSize);
        if (std::fread(&e.label[0], 1, labelSize, f.get()) != labelSize) return false;
        if (!GetU32(f.get(), dataSize) || dataSize > kLimit) return false;
        e.data.resize(dataSize);
        // Skipped for zero sizes, where data() may be null.
        if (dataSize && std::fread(e.data.data(), 1, dataSize, f.get()) != dataSize) return false;
        entries_.push_back(std::move(e));
    }
    return true;
}

std::string FirstDifference(const Transcript& expected, const Transcript& actual) {
    const auto& a = expected.entries();
    const auto& b = actual.entries();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const TranscriptEntry& x = a[i];
        const TranscriptEntry& y = b[i];
        if (x.kind == y.kind && x.label == y.label && x.data == y.data) continue;
        const std::string where = "entry " + std::to_string(i) + ": ";
        // Float blocks with the same label and size get the first differing sample; other cases
        // describe both entries.
        if (x.kind == TranscriptEntry::Floats && y.kind == x.kind && x.label == y.label &&
            x.data.size() == y.data.size())
            return where + SampleDifference(x, y);
        return where + "got " + Describe(y) + ", expected " + Describe(x);
    }
    // Reached only when the shared prefix matches, as with 5 entries against 7.
    if (a.size() != b.size())
        return "got " + std::to_string(b.size()) + " entries, expected " + std::to_string(a.size());
    return "";
}

}  // namespace tickrack::test
