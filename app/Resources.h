// The pictures built into the program (the files of app/res).
#pragma once

#include <cstddef>

struct TResource {
    const unsigned char* Data;
    size_t Size;
};

// The bytes of the named file of app/res; Data is null for an unknown name.
TResource Resource(const char* name);
