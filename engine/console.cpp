/*
 * Sends texts through Print, which ends them with a newline and passes them either to the sink or
 * to the output stream under a heading, and appends them to the capture while one is running.
 * Keeping installs a sink that stores texts, and it makes Note store lines instead of printing
 * them.
 */
#include "console.h"

namespace tickrack::engine {

namespace {
std::string WithNewline(std::string text) {
    // Adds a newline only when one is missing, so an empty text becomes a single blank line.
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}
}  // namespace

void Console::Print(const std::string& heading, const std::string& text) {
    const std::string body = WithNewline(text);
    if (sink_) {
        sink_(heading, body);
    } else {
        std::fprintf(out_, "--- %s ---\n%s", heading.c_str(), body.c_str());
        std::fflush(out_);
    }
    // Only the body is captured, without its heading.
    if (capturing_) captured_ += body;
}

void Console::ShowText(const std::string& text) {
    Print(speaker_ == nullptr ? std::string("machine text") : *speaker_, text);
}

void Console::ShowMessageBox(const std::string& caption, const std::string& text) {
    const std::string from = speaker_ == nullptr ? std::string() : " from " + *speaker_;
    Print("message box \"" + caption + "\"" + from, text);
}

void Console::KeepInsteadOfPrinting() {
    keeping_ = true;
    SetTextSink([this](const std::string& heading, const std::string& text) { kept_.texts.emplace_back(heading, text); });
}

void Console::Note(const std::string& line) {
    if (keeping_) {
        kept_.notes.push_back(line);
        return;
    }
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void Console::Warn(const std::string& line) {
    std::fflush(out_);  // so that the warning follows what was printed before it
    std::fprintf(err_, "tickrack: warning: %s\n", line.c_str());
    if (keeping_) kept_.warnings.push_back(line);
    ++warnings_;
}

}  // namespace tickrack::engine
