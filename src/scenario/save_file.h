// Save files: the fixed parts of the header and the bounds of the blocks (see scenario_save.cpp
// for the whole layout), and how a file is opened for reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "storage/stream.h"

inline constexpr char kSaveMagic[] = "SAVEDATA_Ver_2.00 \r\n";  // 20 bytes, stored without the NUL
inline constexpr std::size_t kSaveAppNameOffset = 20;
inline constexpr std::size_t kSaveTitleOffset = 276;
inline constexpr std::size_t kSaveTextField = 256;
inline constexpr std::uint32_t kSaveChecksumOffset = 532;
inline constexpr std::size_t kSaveKeysOffset = 544;
// The most pixels a thumbnail has (no screen has more): Save writes none larger, and a header
// that names a larger one, or a side beyond it, is damaged.
inline constexpr std::int64_t kSaveMaxThumbnailPixels = std::int64_t(1) << 24;
// The global save data (settings, flags, read marks) of a game is a few KiB; a file far larger is
// no global save of this program and is not read.
inline constexpr std::size_t kGlobalSaveMaxSize = std::size_t(64) << 20;
// The most bytes an info block or a state block has, stored or unpacked. A save holds a page
// history of tens of pages and comes to well under a few MiB; this leaves room many times over,
// while a header that names more is damaged and is refused before anything is read or allocated.
inline constexpr std::int64_t kSaveMaxBlockBytes = std::int64_t(64) << 20;

// The sum of i * byte[i] over bytes 0 .. 531, wrapping at 32 bits.
std::int32_t SaveHeaderChecksum(const std::uint8_t* header);
// A 256-byte text field up to its NUL, or all 256 bytes when it has none.
std::string SaveHeaderText(const std::uint8_t* field);
// The save file at path (Shift-JIS) open for reading, or empty when it is missing, not a regular
// file or larger than any save. Nothing is read yet; the file closes with the stream.
ref_ptr<IGStream> OpenSaveFile(const char* path);
