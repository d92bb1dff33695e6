// Shows the machines' message boxes (about boxes) on the console while it lives.
#pragma once

namespace tickrack::engine {

class Console;

class MessageBoxSink {
public:
    explicit MessageBoxSink(Console& console);
    ~MessageBoxSink();  // back to the library's own behaviour
    MessageBoxSink(const MessageBoxSink&) = delete;
    MessageBoxSink& operator=(const MessageBoxSink&) = delete;

private:
    static int Show(void* context, void* owner, const char* text, const char* caption, unsigned int type);
};

}  // namespace tickrack::engine
