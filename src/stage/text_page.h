// Helpers of the text page staging that stand on their own.
#pragma once
#include <string>
#include <vector>

// The fields of a page flag text: at most eleven; the first ten end at a comma (a field without
// one runs to the end of the text and is the last), the eleventh runs from past its blanks to
// the next blank; an empty field ends the list.
std::vector<std::string> SplitPageFlag(const char* text);
