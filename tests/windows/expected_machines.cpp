/*
 * Holds the expected facts for the seven deliverables in one static table and finds an entry by
 * exact, case-sensitive display name. The table is built on first use and lives until the program
 * exits, so the pointer FindExpectedMachine returns stays valid. Each entry lists its fields in
 * the order ExpectedMachine declares them: display name and header words, then names, command
 * list, outside library, about-box flag and resources.
 */
#include "expected_machines.h"

namespace tickrack::test {

namespace {

// A bitmap is checked by shape, so its expected bytes stay empty.
ExpectedResource Bitmap(const char* name, int width, int height, uint16_t language) {
    return {"BITMAP", name, language, width, height, {}};
}

// A custom resource is compared byte for byte, so its width and height stay zero.
ExpectedResource Bytes(const char* type, const char* name, std::vector<uint8_t> bytes,
                       uint16_t language) {
    return {type, name, language, 0, 0, std::move(bytes)};
}

const std::vector<ExpectedMachine>& Machines() {
    constexpr uint16_t N = LanguageNeutral;
    constexpr uint16_t AU = LanguageEnglishAustralia;
    static const std::vector<ExpectedMachine> machines = {
        {"Quinbey protection", 2, 14, 0, 1, 5, 1, 9, 0, "qb.prot", "Rasmund",
         "Show analysis\nReset analysis\nSet AuxChannel\nAbout", "auxbus.dll", false,
         {Bitmap("SKIN", 100, 50, N), Bitmap("SKINLED", 39, 17, N)}},
        {"Corvane Parametric EQ", 2, 15, 0x10, 1, 16, 6, 3, 8, "ParaEQ", "Fennick", "About...", "",
         true, {Bitmap("SKIN", 100, 50, N), Bytes("COLOR", "TEXTCOLOR", {240, 255, 255}, N)}},
        {"Corvane Expander", 2, 14, 0x10, 0, 0, 4, 0, 0, "Expander", "Fennick", "About...",
         "dsplib.dll", true,
         {Bitmap("SKIN", 100, 50, AU), Bitmap("SKINLED", 100, 20, AU),
          Bytes("COLOR", "TEXTCOLOR", {208, 255, 208}, AU),
          Bytes("POSITION", "SKINLEDPOS", {0, 0}, AU)}},
        {"Valdre ORBA", 2, 15, 0x10, 0, 0, 6, 0, 0, "ORBA", "Valdre", "About..", "", true, {}},
        {"Corvane EQ-7", 2, 15, 0x10, 0, 0, 7, 0, 7, "EQ-7", "Fennick", "About...", "", true,
         {Bitmap("SKIN", 100, 50, N), Bytes("COLOR", "TEXTCOLOR", {240, 255, 255}, N)}},
        {"Pellam's 2p Filter", 2, 12, 0, 0, 0, 5, 0, 0, "2p Filter", "Brennick aka Pellam",
         "About...", "", true, {}},
        {"Sablewood Broadcast", 1, 12, 0, 0, 0, 11, 0, 0, "Tx", "Dunmore", nullptr, "castlib.dll",
         false, {}},
    };
    return machines;
}

}  // namespace

// Linear search over the table; returns null when no entry matches.
const ExpectedMachine* FindExpectedMachine(const std::string& displayName) {
    for (const ExpectedMachine& m : Machines())
        if (m.displayName == displayName) return &m;
    return nullptr;
}

}  // namespace tickrack::test
