// The six game-wide font ids that the game's initialisation registers with the font maker and
// that the common screens draw with (save slots and preview, music-room buttons, settings
// captions and lists, common menus, message boxes, the name-entry prompt).
#pragma once
#include "core/object.h"

inline constexpr GUID SysFont10 = MakeGuid("{0F13DAE2-1493-46AA-B4D7-F914AA398073}");
inline constexpr GUID SysFont12 = MakeGuid("{0B5884BF-B128-4B04-8AB8-91617CD89765}");
inline constexpr GUID SysFont16 = MakeGuid("{173F26B6-2BF6-4195-9D5E-D89C117980FD}");
inline constexpr GUID SysFont16B = MakeGuid("{275272D3-4F5E-48F9-B6B5-E7C6E1114A60}");
inline constexpr GUID SysFont16Grad = MakeGuid("{8E1D5A42-3B7C-4E90-A61F-2C5D9B07E3A8}");
inline constexpr GUID SysFont20 = MakeGuid("{48CB402C-9444-42C6-8F14-3F800A785FB3}");
