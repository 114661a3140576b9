// The program's one pseudo-random generator, shared by the scenario's $frand and the page
// effects: a linear congruential generator (state x 214013 + 2531011 modulo 2^32, result bits
// 16 to 30) that starts from state 1 and is never reseeded, so a run draws the same numbers
// every time. Main thread only.
#pragma once
#include <cstdint>

// The next number, 0 to 32767.
std::int32_t VeskRandom();
