// GDI objects held for one drawing step. Each guard gives back what it took when the step ends,
// also when drawing throws: a paint that throws still ends its paint (or Windows sends WM_PAINT
// again at once) and leaks neither its device context nor its objects.
#pragma once

#include <windows.h>

namespace sqm::ui {

// BeginPaint ... EndPaint.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~PaintDc() { EndPaint(window_, &paint_); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// An off-screen bitmap of the given size with a memory DC that draws into it.
class OffscreenDc {
public:
    OffscreenDc(HDC screen, int width, int height)
        : dc_(CreateCompatibleDC(screen)), bitmap_(CreateCompatibleBitmap(screen, width, height)),
          previous_(SelectObject(dc_, bitmap_)) {}
    ~OffscreenDc() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    OffscreenDc(const OffscreenDc&) = delete;
    OffscreenDc& operator=(const OffscreenDc&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_;
};

// An object selected into a DC for one step and the previous one selected back; the object
// stays its owner's (a stock object, the window's font).
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, previous_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A pen or brush made for one step: selected while the step draws, deleted when it ends.
class Gdi {
public:
    Gdi(HDC dc, HGDIOBJ object) : object_(object), selected_(dc, object) {}
    ~Gdi() = default;  // selected_ is destroyed first, so the object is no longer selected
    Gdi(const Gdi&) = delete;
    Gdi& operator=(const Gdi&) = delete;

private:
    struct Owned {
        HGDIOBJ object;
        ~Owned() { DeleteObject(object); }
    };
    Owned object_;
    Selected selected_;
};

// A solid brush handed to FillRect or FrameRect, which take it without selecting it.
class SolidBrush {
public:
    explicit SolidBrush(COLORREF colour) : brush_(CreateSolidBrush(colour)) {}
    ~SolidBrush() { DeleteObject(brush_); }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    HBRUSH get() const { return brush_; }

private:
    HBRUSH brush_;
};

// SaveDC ... RestoreDC: a clip set for one step ends with it.
class SavedDc {
public:
    explicit SavedDc(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    ~SavedDc() { RestoreDC(dc_, saved_); }
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

private:
    HDC dc_;
    int saved_;
};

}  // namespace sqm::ui
