/*
 * Encodes three bytes at a time into four symbols, with '=' filling out a short last group.
 * Decoding shifts six-bit symbol values into an accumulator and takes out a byte whenever eight
 * bits are held; the symbol count and padding are checked only after the loop.
 */
#include "base64.h"

#include <cctype>

namespace tickrack::engine {

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{bytes[i + 2]} : 0);
        for (int k = 0; k < 4; ++k)
            text += k <= static_cast<int>(left) ? Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    size_t padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        ++symbols;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = ValueOf(c);
        if (v < 0 || padding > 0) return std::nullopt;  // a symbol after padding
        group = (group << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // group still holds older bits above these, but the cast to uint8_t keeps only the
            // eight just completed.
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    // The count of non-whitespace symbols, padding included, must be a multiple of four; e.g.
    // "QQ=" has 3 and fails.
    if (symbols % 4 != 0 || padding > 2) return std::nullopt;
    return bytes;
}

}  // namespace tickrack::engine
