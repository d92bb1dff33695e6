// A FILE* whose writes collect in a string: where the engine's console and broadcast log
// print when the texts are to be handed to Python instead of a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tickrack::python {

class StringFile {
public:
    StringFile();
    ~StringFile();
    StringFile(const StringFile&) = delete;
    StringFile& operator=(const StringFile&) = delete;

    std::FILE* file() { return file_; }
    // Everything written since the last Take.
    std::string Take();

private:
    static ssize_t Write(void* cookie, const char* data, size_t size);

    std::FILE* file_ = nullptr;
    std::string text_;
};

// The lines of what a Console wrote as warnings, each without "tickrack: warning: ".
std::vector<std::string> WarningLines(const std::string& text);

}  // namespace tickrack::python
