// Result codes of the object model: 0 success, negative failure, positive success with a remark.
#pragma once
#include <cstdint>

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// A class factory produced no object.
constexpr HRESULT VESK_E_NOOBJECT = static_cast<HRESULT>(0x80010002u);
// A plug-in module cannot be loaded, or lacks its init procedure.
constexpr HRESULT VESK_E_MODULE = static_cast<HRESULT>(0x80010100u);
// The plug-in module is loaded already (a success).
constexpr HRESULT VESK_S_MODULE_LOADED = 0x00010100;

constexpr bool SUCCEEDED(HRESULT r) { return r >= 0; }
constexpr bool FAILED(HRESULT r) { return r < 0; }
