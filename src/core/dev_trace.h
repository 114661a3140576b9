// The developer trace point: texts that only matter to someone stepping through the code
// (module loading, watched resources). They are discarded; the call sites keep the texts.
#pragma once

inline void DevTrace(const char* /*format*/, ...) {}
