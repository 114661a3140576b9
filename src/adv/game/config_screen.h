// The settings screen.
#pragma once
#include <string>

// Runs the settings screen on the named page (empty: "screen"), with its own backdrop when
// backdrop is true, until it closes. Always 0.
int RunConfigScreen(const std::string& page, bool backdrop);
