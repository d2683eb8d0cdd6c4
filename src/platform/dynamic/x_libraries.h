// Xft, for the report box's text, and RandR, for the names that XWayland
// before 23 gives its outputs: both loaded only where they are needed, so
// that the eyes alone keep a small resident set.
#pragma once
#include <X11/Xft/Xft.h>
#include <X11/extensions/Xrandr.h>

namespace platform::dynamic {

struct XftCalls {
  decltype(&XftFontOpenName) FontOpenName;
  decltype(&XftFontClose) FontClose;
  decltype(&XftDrawCreate) DrawCreate;
  decltype(&XftDrawDestroy) DrawDestroy;
  decltype(&XftDrawStringUtf8) DrawStringUtf8;
  decltype(&XftTextExtentsUtf8) TextExtentsUtf8;
  decltype(&XftColorAllocValue) ColorAllocValue;
  decltype(&XftColorFree) ColorFree;
};

struct RandRCalls {
  decltype(&XRRQueryExtension) QueryExtension;
  decltype(&XRRGetScreenResourcesCurrent) GetScreenResourcesCurrent;
  decltype(&XRRGetOutputInfo) GetOutputInfo;
  decltype(&XRRFreeOutputInfo) FreeOutputInfo;
  decltype(&XRRFreeScreenResources) FreeScreenResources;
};

// Null where the library or one of its symbols is missing.
const XftCalls* LoadXft();
const RandRCalls* LoadRandR();

}  // namespace platform::dynamic
