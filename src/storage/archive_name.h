// The one rule by which member names of "2.1" archives are upper-cased: the archive writer
// applies it to every name it stores, and the readers (archive members, the stream manager's
// paths into archives) to every name they look up, so a name found on one side is found on the
// other.
#pragma once
#include <string>
#include <string_view>

// Shift-JIS aware: single-byte a-z become A-Z; of the double-byte characters the full-width
// Latin, Greek and Cyrillic small letters become their capitals; every other byte is kept, the
// trail byte of a double-byte character included (never taken for a letter of its own). A lead
// byte at the very end is kept as it is.
std::string ArchiveUpperCaseName(std::string_view name);
