/*
 * Routes the msgbox library's message boxes to the console while the sink lives: the constructor
 * registers Show with the console as context, and the destructor clears that registration.
 */
#include "message_box_sink.h"

#include "console.h"
#include "platform/msgbox/msgbox.h"

namespace tickrack::engine {

MessageBoxSink::MessageBoxSink(Console& console) { MB_SetSink(&MessageBoxSink::Show, &console); }

MessageBoxSink::~MessageBoxSink() { MB_SetSink(nullptr, nullptr); }

int MessageBoxSink::Show(void* context, void*, const char* text, const char* caption, unsigned int) {
    static_cast<Console*>(context)->ShowMessageBox(caption != nullptr ? caption : "", text != nullptr ? text : "");
    return 1;  // OK: the only button of an about box
}

}  // namespace tickrack::engine
