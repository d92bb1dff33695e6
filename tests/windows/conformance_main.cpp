// windows_conformance SESSION_DIR
//
// Checks the Windows DLLs as a Windows host meets them. It lives in the folder of the DLLs
// and, for every machine DLL there, checks:
//   exports     the PE export table holds exactly GetInfo and CreateMachine, undecorated;
//   imports     only system DLLs and the outside library of ours the machine needs;
//   descriptor  GetInfo's record read word by word, against the deliverable's header;
//   resources   every resource with its type, name, language, size and content;
//   session     the scripted session, compared entry by entry (every sample bit for bit)
//               with SESSION_DIR/<display name>.session, recorded by the native build.
// Our outside libraries (auxbus, dsplib, castlib) must import only system DLLs. Every
// native session must have its DLL. Ends with "N passed, N failed"; exit code 1 on failure.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "expected_machines.h"
#include "pe_image.h"
#include "resources.h"
#include "session.h"
#include "transcript.h"

using namespace tickrack;
using namespace tickrack::test;

namespace {

// Import names are compared after Upper, so these sets hold upper-case names; a machine may import
// only these DLLs plus the ones CheckMachine adds as required.
const std::set<std::string> kSystemDlls = {"KERNEL32.DLL", "MSVCRT.DLL"};
// A DLL beside the test whose upper-cased file name is in this set is treated as an outside
// library, not a machine: main checks only its imports and looks for no deliverable or session for
// it.
const std::set<std::string> kOurLibraries = {"AUXBUS.DLL", "DSPLIB.DLL", "CASTLIB.DLL"};

// The cast to unsigned char keeps toupper defined for bytes above 127, which would otherwise be
// negative chars.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Joins items with ", " for messages, so {"A", "B"} gives "A, B"; an empty list gives "(none)".
std::string Join(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : ", ") + item;
    return s.empty() ? "(none)" : s;
}

// Counts and prints one PASS or FAIL line per check. An empty problem text means the check passed,
// so every Check function returns "" on success and a reason otherwise.
class Results {
public:
    void Report(const std::string& subject, const std::string& check, const std::string& problem) {
        if (problem.empty()) {
            ++passed_;
            std::printf("PASS  %s: %s\n", subject.c_str(), check.c_str());
        } else {
            ++failed_;
            std::printf("FAIL  %s: %s: %s\n", subject.c_str(), check.c_str(), problem.c_str());
        }
        // Flushing after each line keeps the lines already printed in order and on the output,
        // even if a later check crashes inside a machine DLL.
        std::fflush(stdout);
    }
    int Finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        // Exit code 0 needs at least one pass and no failure; "0 passed, 0 failed" also exits with
        // 1.
        return failed_ == 0 && passed_ > 0 ? 0 : 1;
    }

private:
    int passed_ = 0, failed_ = 0;
};

// Returns the folder of the running executable without its trailing separator; the DLLs under test
// are looked for there.
std::string ExeDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/"));
}

// Lists plain files, not folders, that match a wildcard pattern. The list is sorted so the report
// comes out in the same order on every run; a missing folder or no match gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Drops the last extension, so "Corvane EQ-7.dll" gives "Corvane EQ-7"; a name with no dot comes
// back unchanged.
std::string Stem(const std::string& file) { return file.substr(0, file.find_last_of('.')); }

// A read error from ReadPeImage becomes the exports failure itself.
std::string CheckExports(const PeImage& pe) {
    if (!pe.error.empty()) return pe.error;
    if (pe.machine != PeMachineI386 || !pe.isDll) return "not an i386 DLL";
    std::vector<std::string> names = pe.exportNames;
    std::sort(names.begin(), names.end());
    // Names are compared sorted, so their order in the table does not matter. exportedFunctions
    // must also be 2, so an extra export reachable only by ordinal fails too.
    if (names != std::vector<std::string>{"CreateMachine", "GetInfo"} || pe.exportedFunctions != 2)
        return "exports " + Join(pe.exportNames) + " (" + std::to_string(pe.exportedFunctions) +
               " functions), expected exactly GetInfo and CreateMachine";
    // Even the right two names fail if either of them forwards to another DLL.
    if (!pe.forwarders.empty()) return "forwarded exports: " + Join(pe.forwarders);
    return "";
}

// `allowed` is taken by value, so adding the required DLLs changes only this call's copy. Every
// imported DLL must be allowed, and every required one must be imported.
std::string CheckImports(const PeImage& pe, std::set<std::string> allowed,
                         const std::set<std::string>& required) {
    if (!pe.error.empty()) return pe.error;
    allowed.insert(required.begin(), required.end());
    std::set<std::string> seen;
    // Upper-casing into a set ignores case, and it counts only once a DLL named in both the import
    // and delay-import tables; messages still show the names as the file spells them.
    for (const std::string& dll : pe.imports) seen.insert(Upper(dll));
    for (const std::string& dll : seen)
        if (!allowed.count(dll)) return "imports " + dll + " (all imports: " + Join(pe.imports) + ")";
    for (const std::string& dll : required)
        if (!seen.count(dll)) return "does not import " + dll + " (all imports: " + Join(pe.imports) + ")";
    return "";
}

// The record as a host reads it: 32-bit words, texts and tables through 32-bit pointers.
std::string CheckDescriptor(const MachineLibrary& library, const ExpectedMachine& expected) {
    // The record must be the same object on every call, so the addresses from two calls to info()
    // are compared.
    const MachineInfo* info = &library.info();
    if (info != &library.info()) return "GetInfo returns a different record on each call";
    // Reads the record as 32-bit words whatever the struct layout. Words 0 to 6 are the header
    // fields in the order of `header`, 7 is the parameter table, 8 the attribute count, 9 the
    // attribute table, 10 to 12 the three names, 13 the command list, and 14 must be null in
    // extended records.
    const auto* w = reinterpret_cast<const uint32_t*>(info);
    // Texts are 32-bit addresses widened to pointers, as a 32-bit host reads them.
    auto text = [](uint32_t word) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(word)); };
    const int32_t header[] = {expected.machineType, expected.interfaceVersion, expected.flags,
                              expected.minTracks,   expected.maxTracks,        expected.globals,
                              expected.trackParameters};
    for (int i = 0; i < 7; ++i)
        if (static_cast<int32_t>(w[i]) != header[i])
            return "word " + std::to_string(i) + " is " + std::to_string(static_cast<int32_t>(w[i])) +
                   ", expected " + std::to_string(header[i]);
    if (static_cast<int32_t>(w[8]) != expected.attributes) return "word 8 (attribute count) differs";
    if (expected.attributes > 0 && w[9] == 0) return "attribute table is null";
    // Each name must be non-null and equal to the expected text; the null test comes first because
    // comparing a std::string with a null pointer is undefined.
    const char* names[] = {text(w[10]), text(w[11]), text(w[12])};
    const std::string wanted[] = {expected.displayName, expected.shortName, expected.author};
    for (int i = 0; i < 3; ++i)
        if (names[i] == nullptr || wanted[i] != names[i])
            return "word " + std::to_string(10 + i) + " text is not \"" + wanted[i] + "\"";
    // Null must match null: a machine without a menu must leave word 13 null, and one with a menu
    // must give the exact text, newlines included.
    const char* menu = text(w[13]);
    if ((menu == nullptr) != (expected.commandList == nullptr) ||
        (menu != nullptr && std::string(menu) != expected.commandList))
        return "word 13 (command list) differs";
    if (HasExtendedRecord(expected.interfaceVersion) && w[14] != 0) return "word 14 is not null";
    // Word 7 points to a table of 32-bit pointers, globals first and then track parameters, so for
    // Corvane Parametric EQ 6 + 3 = 9 entries are read.
    const auto* table = reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(w[7]));
    for (int i = 0; i < expected.globals + expected.trackParameters; ++i) {
        const auto* p = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(table[i]));
        // Each parameter is read as int32 words. Word 0 is the kind (2 or 3), 1 and 2 are texts, 3
        // and 4 a range, 5 a value that must lie outside that range, and 6 must be 2. Word 4 may
        // not exceed 255 for kind 2 or 65535 for kind 3, and word 3 may not be negative.
        const bool byte = p[0] == 2, word = p[0] == 3;
        if ((!byte && !word) || text(p[1]) == nullptr || text(p[2]) == nullptr || p[6] != 2 ||
            (p[5] >= p[3] && p[5] <= p[4]) || p[4] > (byte ? 255 : 65535) || p[3] < 0)
            return "parameter " + std::to_string(i) + " is malformed";
    }
    return "";
}

// Checks a bitmap by structure rather than bytes: a 40-byte BITMAPINFOHEADER, the expected width
// and height, one plane at 8 bits per pixel, no compression, and a size that holds exactly the
// header, the palette and the pixel rows.
std::string CheckBitmap(const FoundResource& r, const ExpectedResource& e) {
    // Little-endian 32-bit read at byte offset o; the first read happens only after the size test
    // short-circuits on data shorter than 40 bytes.
    auto u32 = [&](size_t o) {
        return static_cast<uint32_t>(r.data[o] | (r.data[o + 1] << 8) | (r.data[o + 2] << 16)) |
               (static_cast<uint32_t>(r.data[o + 3]) << 24);
    };
    if (r.data.size() < 40 || u32(0) != 40) return "no BITMAPINFOHEADER";
    const auto width = static_cast<int32_t>(u32(4)), height = static_cast<int32_t>(u32(8));
    const unsigned planes = r.data[12] | (r.data[13] << 8), bits = r.data[14] | (r.data[15] << 8);
    // Offset 32 is the used-colour count; zero means the full 256-entry palette of an 8-bit
    // bitmap.
    const uint32_t compression = u32(16), colours = u32(32) ? u32(32) : 256;
    if (width != e.width || height != e.height)
        return std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (planes != 1 || bits != 8) return std::to_string(bits) + " bits per pixel";
    if (compression != 0) return "compressed";
    // Rows are padded to a multiple of 4 bytes. Width 39 gives stride 40, so a 39 x 17 bitmap with
    // 256 colours must be 40 + 1024 + 680 = 1744 bytes.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    if (r.data.size() != 40 + 4 * colours + stride * height)
        return "size " + std::to_string(r.data.size()) + " does not hold a palette of " +
               std::to_string(colours) + " and the pixels";
    return "";
}

std::string CheckResources(const std::string& path, const ExpectedMachine& expected) {
    std::string error;
    const std::vector<FoundResource> found = ListResources(path, error);
    if (!error.empty()) return error;
    // A resource is identified by type, name and language together, e.g. "BITMAP/SKIN/3081".
    auto id = [](const std::string& type, const std::string& name, uint16_t language) {
        return type + "/" + name + "/" + std::to_string(language);
    };
    std::vector<std::string> have, want;
    for (const FoundResource& r : found) have.push_back(id(r.type, r.name, r.language));
    for (const ExpectedResource& e : expected.resources) want.push_back(id(e.type, e.name, e.language));
    std::sort(have.begin(), have.end());
    std::sort(want.begin(), want.end());
    // Comparing the sorted lists first reports missing, extra or duplicated resources in one
    // message, before any content is examined.
    if (have != want) return "has " + Join(have) + "; expected " + Join(want);
    for (const ExpectedResource& e : expected.resources) {
        for (const FoundResource& r : found) {
            if (id(r.type, r.name, r.language) != id(e.type, e.name, e.language)) continue;
            // Bitmaps are checked by structure through CheckBitmap; every other type must match
            // the expected bytes exactly.
            const std::string problem =
                e.type == "BITMAP" ? CheckBitmap(r, e)
                                   : (r.data == e.bytes ? "" : "content differs (" + std::to_string(r.data.size()) + " bytes)");
            if (!problem.empty()) return e.name + ": " + problem;
            // sizeByName is the size FindResourceA finds when no language is given, or -1 when it
            // finds nothing. It must equal the size found for the exact language, so that a host
            // asking by name alone reaches this resource.
            if (r.sizeByName != static_cast<long>(r.data.size()))
                return e.name + ": not found by name without a language";
        }
    }
    return "";
}

// A session that differs is kept beside the DLLs as "<display name>.windows.session".
std::string CheckSession(const MachineLibrary& library, const std::string& sessionDir,
                         const std::string& dllDir) {
    // The display name from the loaded record, not the file name, selects the native session file,
    // so the two must agree for a session to be found.
    const std::string name = library.info().displayName;
    const std::string path = sessionDir + "\\" + name + ".session";
    Transcript expected;
    if (!expected.ReadFile(path)) return "no native session at " + path;
    const Transcript actual = RunSession(library);
    const std::string difference = FirstDifference(expected, actual);
    // The Windows transcript is written only when the two differ, so it can be compared by hand.
    // main deletes old ones first, so any present after a run belong to that run.
    if (!difference.empty()) actual.WriteFile(dllDir + "\\" + name + ".windows.session");
    return difference;
}

void CheckMachine(const std::string& dir, const std::string& file, const std::string& sessionDir,
                  Results& results) {
    const std::string path = dir + "\\" + file;
    const std::string displayName = Stem(file);
    // The file stem must be a deliverable's display name; an unknown DLL fails once under "name"
    // and gets no other check.
    const ExpectedMachine* expected = FindExpectedMachine(displayName);
    if (expected == nullptr) {
        results.Report(file, "name", "no deliverable is called \"" + displayName + "\"");
        return;
    }
    // Exports, imports and resources are read from the file without running its code, so they are
    // reported even if loading fails below.
    const PeImage pe = ReadPeImage(path);
    results.Report(file, "exports", CheckExports(pe));
    std::set<std::string> required;
    if (!expected->outsideLibrary.empty()) required.insert(Upper(expected->outsideLibrary));
    // A machine that shows about boxes must import USER32.DLL for MessageBoxA; no other machine
    // may import it, because kSystemDlls lacks it.
    if (expected->aboutBox) required.insert("USER32.DLL");
    results.Report(file, "imports", CheckImports(pe, kSystemDlls, required));
    results.Report(file, "resources", CheckResources(path, *expected));
    // Loading runs the DLL's code. A failure thrown as an exception becomes one "load" failure,
    // and the descriptor and session checks are then skipped.
    try {
        MachineLibrary library(LibraryFile{path});
        results.Report(file, "descriptor", CheckDescriptor(library, *expected));
        results.Report(file, "session", CheckSession(library, sessionDir, dir));
    } catch (const std::exception& e) {
        results.Report(file, "load", e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A usage error exits with 2, distinct from the 1 that failed checks give.
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_conformance SESSION_DIR\n");
        return 2;
    }
    const std::string sessionDir = argv[1];
    const std::string dir = ExeDirectory();
    // Deletes transcripts left by an earlier run, so a stale .windows.session is never mistaken
    // for one from this run.
    for (const std::string& stale : FilesIn(dir, "*.windows.session")) DeleteFileA((dir + "\\" + stale).c_str());
    Results results;
    std::set<std::string> machines;
    for (const std::string& file : FilesIn(dir, "*.dll")) {
        // An outside library may import the system DLLs and USER32.DLL and nothing else, and no
        // import is required of it.
        if (kOurLibraries.count(Upper(file))) {
            std::set<std::string> system = kSystemDlls;
            system.insert("USER32.DLL");
            results.Report(file, "imports", CheckImports(ReadPeImage(dir + "\\" + file), system, {}));
            continue;
        }
        // The stem of every other DLL counts as present for the missing-session check below,
        // whether or not it is a known deliverable.
        machines.insert(Stem(file));
        CheckMachine(dir, file, sessionDir, results);
    }
    std::vector<std::string> missing;
    // A native session whose stem matches no DLL here is a machine recorded natively but missing
    // from the Windows folder.
    for (const std::string& session : FilesIn(sessionDir, "*.session"))
        if (!machines.count(Stem(session))) missing.push_back(Stem(session));
    results.Report("native sessions", "every recorded machine has its DLL",
                   missing.empty() ? "" : "no DLL for " + Join(missing));
    return results.Finish();
}
