// Transcript: what one scripted machine session produced, in the order it happened (every
// output block bit for bit, texts, saved bytes, every call the machine made to its host).
// The native build writes it to a file; the Windows build runs the same session and
// compares its own transcript with that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tickrack::test {

struct TranscriptEntry {
    enum Kind : uint8_t { Bytes = 0, Text = 1, NullText = 2, Floats = 3 };
    Kind kind;
    std::string label;
    std::vector<uint8_t> data;  // floats as their little-endian bit patterns
};

class Transcript {
public:
    void Add(std::string label, const void* data = nullptr, size_t size = 0);
    // A null text is recorded as such, apart from every real text (the empty one included).
    void AddText(std::string label, const char* text);
    void AddFloats(std::string label, const float* samples, int count);

    const std::vector<TranscriptEntry>& entries() const { return entries_; }

    bool WriteFile(const std::string& path) const;
    // False when the file is missing or not a transcript.
    bool ReadFile(const std::string& path);

private:
    std::vector<TranscriptEntry> entries_;
};

// Empty when both hold the same entries; otherwise a one-line account of the first
// difference (for sample blocks: the first sample that differs, with both bit patterns).
std::string FirstDifference(const Transcript& expected, const Transcript& actual);

}  // namespace tickrack::test
