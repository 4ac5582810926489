// A hook DLL for the Windows tests: the test host (tarvo2_win_host window <title> <seconds> icon)
// hooks another program's window thread with it, so that it runs inside that program and asks
// the program's own window for its icons. Wine answers no icon to another process, so the
// question has to be asked from inside.
//
// The host posts the message "Tarvo2WindowProbe" to the window; the hook answers it by writing
// beside this DLL, to "<this DLL>.txt", one line for each of the window's icons:
//   big <width> <height> <same>
//   small <width> <height> <same>
// with 0 0 0 for no icon; <same> is 1 when the icon's colour pixels are those of the program's
// own icon resource 101 loaded at that size.

#include <windows.h>

#include <cstdio>
#include <vector>

namespace
{
HMODULE self = nullptr;

/** The icon's colour pixels as 32-bit rows; empty when it has none. */
std::vector<DWORD> pixelsOf (HICON icon, int& width, int& height)
{
    width = height = 0;
    ICONINFO info {};
    if (icon == nullptr || ! GetIconInfo (icon, &info))
        return {};
    BITMAP bitmap {};
    const HBITMAP colour = info.hbmColor != nullptr ? info.hbmColor : info.hbmMask;
    GetObject (colour, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    height = info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2;
    std::vector<DWORD> pixels;
    if (info.hbmColor != nullptr && width > 0 && height > 0)
    {
        BITMAPINFO header {};
        header.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = -height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        pixels.resize ((size_t) width * (size_t) height);
        HDC dc = GetDC (nullptr);
        if (GetDIBits (dc, info.hbmColor, 0, (UINT) height, pixels.data(), &header, DIB_RGB_COLORS) != height)
            pixels.clear();
        ReleaseDC (nullptr, dc);
    }
    if (info.hbmColor != nullptr)
        DeleteObject (info.hbmColor);
    if (info.hbmMask != nullptr)
        DeleteObject (info.hbmMask);
    return pixels;
}

void report (HWND window)
{
    // Written under another name and renamed once complete: the report's name appears only
    // with the whole report in it.
    wchar_t path[MAX_PATH] = {}, partial[MAX_PATH] = {};
    GetModuleFileNameW (self, path, MAX_PATH - 9);
    lstrcatW (path, L".txt");
    lstrcpyW (partial, path);
    lstrcatW (partial, L".part");
    FILE* out = _wfopen (partial, L"w");
    if (out == nullptr)
        return;
    const struct
    {
        WPARAM which;
        const char* name;
    } kinds[] = { { ICON_BIG, "big" }, { ICON_SMALL, "small" } };
    for (const auto& kind : kinds)
    {
        int width = 0, height = 0;
        const auto pixels = pixelsOf (reinterpret_cast<HICON> (SendMessageW (window, WM_GETICON, kind.which, 0)), width, height);
        bool same = false;
        if (width > 0)
        {
            HICON own = static_cast<HICON> (LoadImageW (GetModuleHandleW (nullptr), MAKEINTRESOURCEW (101), IMAGE_ICON,
                                                        width, height, 0));
            int ownWidth = 0, ownHeight = 0;
            same = own != nullptr && ! pixels.empty() && pixelsOf (own, ownWidth, ownHeight) == pixels;
            if (own != nullptr)
                DestroyIcon (own);
        }
        std::fprintf (out, "%s %d %d %d\n", kind.name, width, height, same ? 1 : 0);
    }
    if (std::fclose (out) == 0)
        MoveFileExW (partial, path, MOVEFILE_REPLACE_EXISTING);
}
} // namespace

extern "C" __declspec (dllexport) LRESULT CALLBACK tarvo2WindowProbe (int code, WPARAM removed, LPARAM message)
{
    static const UINT question = RegisterWindowMessageW (L"Tarvo2WindowProbe");
    const auto* m = reinterpret_cast<const MSG*> (message);
    if (code == HC_ACTION && removed == PM_REMOVE && m != nullptr && m->message == question)
        report (m->hwnd);
    return CallNextHookEx (nullptr, code, removed, message);
}

BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}
