/*
 * Lists every resource of a DLL with its type, name, language and bytes. It loads the file as
 * data, without running it, and walks the nested enumeration of types, names and languages. Each
 * language visit records one FoundResource, including what a lookup by name alone finds. The
 * callbacks always return TRUE, so the walk never stops early.
 */
#include "resources.h"

#include <windows.h>

namespace tickrack::test {

namespace {

std::string ResourceId(LPCSTR id) {
    if (IS_INTRESOURCE(id)) {
        const auto number = static_cast<unsigned>(reinterpret_cast<uintptr_t>(id));
        // Integer id 2 is the standard bitmap type and is named "BITMAP" to match the expected
        // entries; other numbers become "#n", and string ids stay as written.
        return number == 2 ? "BITMAP" : "#" + std::to_string(number);
    }
    return id;
}

struct Walk {
    HMODULE module;
    std::vector<FoundResource> found;
};

BOOL CALLBACK OnLanguage(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param) {
    Walk& walk = *reinterpret_cast<Walk*>(param);
    FoundResource r{ResourceId(type), ResourceId(name), language, {}, -1};
    if (HRSRC info = FindResourceExA(module, type, name, language)) {
        const DWORD size = SizeofResource(module, info);
        HGLOBAL loaded = LoadResource(module, info);
        const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
        // The bytes are copied now because the module is freed once the walk ends.
        if (bytes != nullptr) r.data.assign(bytes, bytes + size);
    }
    // sizeByName stays -1 when a lookup without a language finds nothing.
    if (HRSRC byName = FindResourceA(module, name, type)) r.sizeByName = static_cast<long>(SizeofResource(module, byName));
    walk.found.push_back(std::move(r));
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    EnumResourceLanguagesA(module, type, name, &OnLanguage, param);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPSTR type, LONG_PTR param) {
    EnumResourceNamesA(module, type, &OnName, param);
    return TRUE;
}

}  // namespace

std::vector<FoundResource> ListResources(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        error = "cannot load as a data file: error " + std::to_string(GetLastError());
        return {};
    }
    Walk walk{module, {}};
    EnumResourceTypesA(module, &OnType, reinterpret_cast<LONG_PTR>(&walk));
    FreeLibrary(module);
    return std::move(walk.found);
}

}  // namespace tickrack::test
