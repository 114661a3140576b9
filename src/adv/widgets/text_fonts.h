// The font ids of the text window and the choice plates. The game director registers each
// id with its font and decoration whenever the text settings change; the windows only hand the
// ids to their text sprites. Tables are indexed by the text window's speaker style. The registry
// keys ids by a sum of their fields, so the ids differ in one field only, by distinct amounts.
#pragma once
#include "core/object.h"

inline constexpr int kSpeakerStyleCount = 14;

inline constexpr GUID TextFontIds[kSpeakerStyleCount] = {
    MakeGuid("{6C1A0100-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0101-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0102-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0103-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0104-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0105-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0106-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0107-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0108-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0109-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A010A-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A010B-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A010C-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A010D-5E17-4A5B-9D3E-7C41B2A05F31}"),
};
inline constexpr GUID NameFontIds[kSpeakerStyleCount] = {
    MakeGuid("{6C1A0200-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0201-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0202-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0203-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0204-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0205-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0206-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0207-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0208-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0209-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A020A-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A020B-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A020C-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A020D-5E17-4A5B-9D3E-7C41B2A05F31}"),
};
inline constexpr GUID RubyFontIds[kSpeakerStyleCount] = {
    MakeGuid("{6C1A0300-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0301-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0302-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0303-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0304-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0305-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0306-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0307-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0308-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A0309-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A030A-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A030B-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A030C-5E17-4A5B-9D3E-7C41B2A05F31}"),
    MakeGuid("{6C1A030D-5E17-4A5B-9D3E-7C41B2A05F31}"),
};
inline constexpr GUID TextShadowFontId = MakeGuid("{6C1A0400-5E17-4A5B-9D3E-7C41B2A05F31}");
inline constexpr GUID RubyShadowFontId = MakeGuid("{6C1A0401-5E17-4A5B-9D3E-7C41B2A05F31}");
inline constexpr GUID ChoiceFontId = MakeGuid("{6C1A0402-5E17-4A5B-9D3E-7C41B2A05F31}");
