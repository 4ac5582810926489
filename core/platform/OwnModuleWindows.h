#pragma once
// Windows only: the module (DLL or program) this code was linked into, where its resources
// are. Included by the Windows files of the platform layer alone.

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

namespace PlatformModule
{
/** The plug-in's own DLL when the code runs inside one (found from the address of this
    function), else the process's program. */
inline HMODULE ownModule() noexcept
{
    HMODULE module = nullptr;
    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&ownModule), &module)
        && module != nullptr)
        return module;
    return GetModuleHandleW (nullptr);
}
} // namespace PlatformModule
