// The one kind of error the host reports to its user: a single line naming the problem.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tickrack::engine {

// Exit statuses: bad input (a file, a song, a name or a value), and a command line that does
// not parse or whose options contradict each other.
constexpr int BadInputStatus = 1;
constexpr int UsageStatus = 2;

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// Options that cannot go together; exits with UsageStatus.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

// 'text' with single quotes, the way error lines name files, machines and parameters.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// "1 sample", "3 samples": a count with its noun.
inline std::string Counted(int64_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// "low..high", the way error lines give a range of values.
inline std::string RangeText(int64_t low, int64_t high) { return std::to_string(low) + ".." + std::to_string(high); }

}  // namespace tickrack::engine
