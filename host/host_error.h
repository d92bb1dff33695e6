// The one kind of error the host reports to its user: a single line naming the problem.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tickrack::host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// 'text' with single quotes, the way error lines name files, machines and parameters.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "low..high", the way error lines give a range of values.
inline std::string RangeText(int64_t low, int64_t high) { return std::to_string(low) + ".." + std::to_string(high); }

}  // namespace tickrack::host
