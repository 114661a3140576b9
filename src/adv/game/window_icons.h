// The game's window icon, carried by the program rather than loaded from data, so the window
// shows it even before any data folder is found.
#pragma once
#include <cstdint>
#include <vector>

// A size x size picture (0xAARRGGBB, rows top down) of the game's bookmark emblem: a ribbon
// bookmark on a transparent ground, drawn for the given size.
std::vector<std::uint32_t> DrawWindowIcon(int size);
