// A test's stand-in for a function the program imports from a system DLL: while it
// lives, the executable's import table leads the program's calls of the function to the
// stand-in (the program is linked statically, so every call of its own goes through that
// table; the system's own calls inside its DLLs do not).
#pragma once

#include <vector>

class ImportPatch {
public:
    // `dll` as the import table names it ("kernel32.dll"), compared without case.
    ImportPatch(const char* dll, const char* function, void* standIn);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    // The function itself, for the stand-in to call; nullptr where the program does not
    // import it.
    void* Original() const { return FOriginal; }

private:
    std::vector<void**> FSlots;
    void* FOriginal = nullptr;
};
