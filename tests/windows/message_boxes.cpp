/*
 * Routes a machine's message boxes into the transcript of the running session. Constructing
 * MessageBoxCapture sets the one shared log and redirects the box. On Windows it patches
 * MessageBoxA in the loaded DLL's import address table; elsewhere it installs a sink in the
 * message-box library. Each box is recorded as two text entries, its type with the caption and
 * then its text with build dates masked, and the caller gets IDOK. Only one capture can be active
 * at a time, because the log pointer is shared.
 */
#include "message_boxes.h"

#include <cctype>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/msgbox/msgbox.h"
#endif

namespace tickrack::test {

namespace {

// Null outside a capture, and Record then writes nothing.
Transcript* captureLog = nullptr;  // sessions run one at a time

void Record(const char* text, const char* caption, unsigned type) {
    if (captureLog == nullptr) return;
    captureLog->AddText("message box type " + std::to_string(type) + ", caption", caption);
    // A null text stays null in the transcript, so MaskBuildDates is never given a null pointer.
    captureLog->AddText("message box text", text ? MaskBuildDates(text).c_str() : nullptr);
}

#if defined(_WIN32)
// Takes MessageBoxA's place with the same parameters and calling convention, and answers IDOK as
// if OK had been pressed.
int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    Record(text, caption, type);
    return IDOK;
}

// Rewrites the import address table entry of user32's MessageBoxA in `module`.
void RedirectMessageBox(HMODULE module, uintptr_t target) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    // Walks the import descriptors up to the one with a zero name and looks only at USER32,
    // matched without regard to case.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "USER32.dll") != 0) continue;
        // The name list comes from OriginalFirstThunk, or from FirstThunk when that is zero. The
        // slot list at FirstThunk runs alongside it, so entry k of each belongs to the same
        // function.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to match and is left alone.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "MessageBoxA") != 0) continue;
            DWORD protection;
            // The table can be read-only once the loader has filled it, so the page is made
            // writable for the store and then given back its old protection.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            // Each slot holds a 32-bit address, as in the 32-bit DLLs under test.
            slots->u1.Function = static_cast<DWORD>(target);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
}
#else
int RecordMessageBox(void*, void*, const char* text, const char* caption, unsigned int type) {
    Record(text, caption, type);
    return IDOK;
}
#endif

}  // namespace

MessageBoxCapture::MessageBoxCapture(const MachineLibrary& library, Transcript& log) {
    captureLog = &log;
#if defined(_WIN32)
    // Only a module already loaded is found by its path; if none is loaded, nothing is redirected.
    if (HMODULE module = GetModuleHandleA(library.path().c_str()))
        RedirectMessageBox(module, reinterpret_cast<uintptr_t>(&RecordMessageBox));
#else
    (void)library;
    MB_SetSink(&RecordMessageBox, nullptr);
#endif
}

MessageBoxCapture::~MessageBoxCapture() {
#if !defined(_WIN32)
    MB_SetSink(nullptr, nullptr);
#endif
    // On Windows the patched slot keeps pointing at RecordMessageBox, which from now on only
    // returns IDOK without recording.
    captureLog = nullptr;
}

std::string MaskBuildDates(const char* text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string s = text;
    std::string out;
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(s[i])) != 0; };
    // A date is 11 characters: a three-letter month, a space, a day written as space and digit or
    // as two digits, a space, and a four-digit year. "Jun  8 2000" matches; "Jun 8 2000" does not,
    // because its sixth character is a space.
    for (size_t i = 0; i < s.size();) {
        bool date = i + 11 <= s.size() && s[i + 3] == ' ' && (s[i + 4] == ' ' || digit(i + 4)) &&
                    digit(i + 5) && s[i + 6] == ' ' && digit(i + 7) && digit(i + 8) && digit(i + 9) &&
                    digit(i + 10);
        if (date) {
            // The shape is checked before the month name, and only the twelve English
            // abbreviations count, so "Foo 12 2026" stays as it is.
            date = false;
            for (const char* month : kMonths) date = date || s.compare(i, 3, month) == 0;
        }
        if (date) {
            out += "<build date>";
            i += 11;
        } else {
            // Any other text is copied one character at a time, so a date can start at any
            // position.
            out += s[i++];
        }
    }
    return out;
}

}  // namespace tickrack::test
