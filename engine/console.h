// Where messages go: machines' texts (about boxes, reports) and the host's notes to standard
// output, texts under a line naming the machine (and captured for a file on request); the
// host's warnings to standard error, counted so that --strict can fail on them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tickrack::engine {

class Console {
public:
    explicit Console(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}

    // The machine whose operation is running; texts and message boxes are credited to it.
    // Held by pointer: switching speakers around every processing call allocates nothing.
    void SetSpeaker(const std::string* who) { speaker_ = who; }
    const std::string* speaker() const { return speaker_; }

    // Texts and message boxes go to `sink` (heading, text) instead of the output stream: a
    // front end with a log of its own (an LV2 host's). Empty: back to the stream.
    using TextSink = std::function<void(const std::string& heading, const std::string& text)>;
    void SetTextSink(TextSink sink) { sink_ = std::move(sink); }

    // A text shown through the host (ShowText), or a message box with its caption.
    void ShowText(const std::string& text);
    void ShowMessageBox(const std::string& caption, const std::string& text);
    // A line of the host's own (what it wrote, notes).
    void Note(const std::string& line);
    // "tickrack: warning: <line>": something the user should hear of that does not stop the work.
    void Warn(const std::string& line);
    int warnings() const { return warnings_; }

    // For a summary printed as one document (--json): texts and notes are kept instead of
    // printed, warnings kept as well as printed.
    void KeepInsteadOfPrinting();
    bool keeping() const { return keeping_; }
    struct Kept {
        std::vector<std::pair<std::string, std::string>> texts;  // heading, text
        std::vector<std::string> notes;
        std::vector<std::string> warnings;
    };
    const Kept& kept() const { return kept_; }

    // Texts shown between StartCapture and TakeCapture are also collected.
    void StartCapture() { capturing_ = true; captured_.clear(); }
    std::string TakeCapture() { capturing_ = false; return std::move(captured_); }

private:
    void Print(const std::string& heading, const std::string& text);

    std::FILE* out_;
    std::FILE* err_;
    int warnings_ = 0;
    const std::string* speaker_ = nullptr;
    TextSink sink_;
    bool capturing_ = false;
    std::string captured_;
    bool keeping_ = false;
    Kept kept_;
};

// Makes `who` the speaker for the life of the scope, then restores the previous one.
class SpeakerScope {
public:
    SpeakerScope(Console& console, const std::string& who) : console_(console), previous_(console.speaker()) {
        console_.SetSpeaker(&who);
    }
    ~SpeakerScope() { console_.SetSpeaker(previous_); }
    SpeakerScope(const SpeakerScope&) = delete;
    SpeakerScope& operator=(const SpeakerScope&) = delete;

private:
    Console& console_;
    const std::string* previous_;
};

}  // namespace tickrack::engine
