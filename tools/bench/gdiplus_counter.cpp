/*
 * Rewrites entries of a module's import address table so that its GDI+ loads and saves pass
 * through hooks, which count them and call the real function. CountGdiplusCalls stores each real
 * address in the table before it patches any slot, because a hook can run as soon as its slot
 * changes. The totals are never reset, so a single phase is measured by subtracting one
 * GdiplusCallsSoFar snapshot from a later one.
 */
#include "gdiplus_counter.h"

#include <string.h>

namespace {

typedef int GpStatus;   // Gdiplus::Status: Ok is 0
const GpStatus gdiplusOk = 0;

// Every function counted takes two pointers (a load: file name or stream,
// and the image out) or four (a save).
typedef GpStatus(WINAPI* LoadProc)(const void* from, void** image);
typedef GpStatus(WINAPI* SaveProc)(void* image, const void* to, const void* encoder,
                                   const void* parameters);


struct CountedFunction {
    const char* name;
    void* hook;
    void* original;
};

GdiplusCounts counts = {};
// Declared ahead because the hooks read the table and the table's initialiser names the hooks.
CountedFunction* countedTable();

// The slot number is the hook's row in the table, fixed at compile time, since the arguments of a
// call do not tell which GDI+ function was meant.
template <int slot> GpStatus WINAPI LoadHook(const void* from, void** image)
{
    // The real function runs first, as its status and image decide which counter goes up.
    GpStatus status = reinterpret_cast<LoadProc>(countedTable()[slot].original)(from, image);
    if (status == gdiplusOk && image != nullptr && *image != nullptr)
        InterlockedIncrement(&counts.decodes);
    else
        InterlockedIncrement(&counts.failedLoads);
    return status;
}

template <int slot>
GpStatus WINAPI SaveHook(void* image, const void* to, const void* encoder, const void* parameters)
{
    // Counted before the call and whatever its status, so a failed save is included.
    InterlockedIncrement(&counts.encodes);
    return reinterpret_cast<SaveProc>(countedTable()[slot].original)(image, to, encoder,
                                                                     parameters);
}

// The order matters: the hook numbered n must stand in row n, counted from 0, or its calls would
// be forwarded to another function.
CountedFunction counted[] = {
    {"GdipLoadImageFromFile", reinterpret_cast<void*>(LoadHook<0>), nullptr},
    {"GdipLoadImageFromFileICM", reinterpret_cast<void*>(LoadHook<1>), nullptr},
    {"GdipLoadImageFromStream", reinterpret_cast<void*>(LoadHook<2>), nullptr},
    {"GdipLoadImageFromStreamICM", reinterpret_cast<void*>(LoadHook<3>), nullptr},
    {"GdipCreateBitmapFromFile", reinterpret_cast<void*>(LoadHook<4>), nullptr},
    {"GdipCreateBitmapFromFileICM", reinterpret_cast<void*>(LoadHook<5>), nullptr},
    {"GdipCreateBitmapFromStream", reinterpret_cast<void*>(LoadHook<6>), nullptr},
    {"GdipCreateBitmapFromStreamICM", reinterpret_cast<void*>(LoadHook<7>),
     nullptr},
    {"GdipSaveImageToFile", reinterpret_cast<void*>(SaveHook<8>), nullptr},
    {"GdipSaveImageToStream", reinterpret_cast<void*>(SaveHook<9>), nullptr},
};

CountedFunction* countedTable()
{
    return counted;
}

// The module's import address slots that hold this address.
int RouteSlots(HMODULE module, void* address, void* hook)
{
    // A module handle is its load address, and the offsets in the headers are relative to it.
    BYTE* base = reinterpret_cast<BYTE*>(module);
    IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return 0;
    int routed = 0;
    auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    // A descriptor with a zero name ends the import list, and a zero thunk ends each library's
    // slots.
    for (; import->Name != 0; ++import) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), "gdiplus.dll") != 0)
            continue;
        // FirstThunk leads to the addresses the loader resolved. Matching by address rather than
        // by name also finds functions imported by ordinal.
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; slot->u1.Function != 0; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != address)
                continue;
            DWORD protection = 0;
            // The import table may be read-only after loading, so the slot is made writable for
            // the change and then gets its old protection back. A slot that cannot be made
            // writable is left alone and not counted.
            if (!VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE,
                                &protection))
                continue;
            slot->u1.Function = reinterpret_cast<DWORD_PTR>(hook);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection,
                           &protection);
            ++routed;
        }
    }
    return routed;
}

} // namespace

int CountGdiplusCalls(HMODULE module)
{
    HMODULE gdiplus = GetModuleHandleA("gdiplus.dll");
    if (module == nullptr || gdiplus == nullptr)
        return 0;
    int routed = 0;
    for (CountedFunction& function : counted) {
        // GetProcAddress does not go through the patched import slots, so a later call for another
        // module still finds the real function. Slots already routed hold the hook's address and
        // no longer match.
        function.original = reinterpret_cast<void*>(GetProcAddress(gdiplus, function.name));
        if (function.original != nullptr)
            routed += RouteSlots(module, function.original, function.hook);
    }
    return routed;
}

GdiplusCounts GdiplusCallsSoFar()
{
    return counts;
}

GdiplusCounts operator-(const GdiplusCounts& after, const GdiplusCounts& before)
{
    return {after.decodes - before.decodes, after.failedLoads - before.failedLoads,
            after.encodes - before.encodes};
}
