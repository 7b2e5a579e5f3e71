#include "ImportPatch.h"

#include <windows.h>

#include <cstring>

namespace {

// Every slot of the executable's import table that holds the function of that name from
// that DLL.
std::vector<void**> ImportSlots(const char* dll, const char* name)
{
    std::vector<void**> slots;
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return slots;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
        // The loader overwrites FirstThunk with addresses, so the names are read from
        // OriginalFirstThunk, walked in step with it.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto* funcs = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++funcs) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                slots.push_back(reinterpret_cast<void**>(&funcs->u1.Function));
        }
    }
    return slots;
}

void Write(void** slot, void* value)
{
    DWORD old = 0;
    // The table's page may be read-only, where a plain write would fault.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

ImportPatch::ImportPatch(const char* dll, const char* function, void* standIn) : FSlots(ImportSlots(dll, function))
{
    for (void** slot : FSlots) {
        if (!FOriginal) FOriginal = *slot;
        Write(slot, standIn);
    }
}

ImportPatch::~ImportPatch()
{
    for (void** slot : FSlots) Write(slot, FOriginal);
}
