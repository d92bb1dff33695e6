// Base64 (RFC 4648, with padding) for machine state kept in song files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tickrack::engine {

std::string EncodeBase64(const std::vector<uint8_t>& bytes);
// Null when `text` is not base64 (whitespace is skipped).
std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text);

}  // namespace tickrack::engine
