// The choice drum of "$M_select".
#pragma once

// The whole drum screen until a panel is chosen. Always true.
bool RunSelectDrum();
