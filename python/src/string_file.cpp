/*
 * Backs a FILE* with fopencookie, whose write callback appends to the object's string. Take
 * flushes stdio's buffer first so pending text is included, then hands the string over and leaves
 * it empty.
 */
#include "string_file.h"

#include <stdexcept>

namespace tickrack::python {

StringFile::StringFile() {
    cookie_io_functions_t io{};
    io.write = &StringFile::Write;
    // The cookie is this object's address, which is why StringFile cannot be copied.
    file_ = fopencookie(this, "w", io);
    if (file_ == nullptr) throw std::runtime_error("cannot open a text buffer");
}

StringFile::~StringFile() { std::fclose(file_); }

std::string StringFile::Take() {
    std::fflush(file_);
    std::string text;
    text.swap(text_);
    return text;
}

ssize_t StringFile::Write(void* cookie, const char* data, size_t size) {
    static_cast<StringFile*>(cookie)->text_.append(data, size);
    // Reporting the full size as written means stdio never sees a short write.
    return static_cast<ssize_t>(size);
}

std::vector<std::string> WarningLines(const std::string& text) {
    static const std::string prefix = "tickrack: warning: ";
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Only a leading prefix is removed; empty lines are dropped.
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace tickrack::python
