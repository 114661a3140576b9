// The least story a game starts on, for tests that start the game in a folder of their own: a
// project table naming one scenario file of one label and one page.
#pragma once
#include <filesystem>
#include <fstream>

inline void WriteMinimalScenario() {
  std::filesystem::create_directories("scenario");
  // Lines end as a spreadsheet saves them.
  std::ofstream("scenario/_project.csv", std::ios::binary) << "%filename%\r\nmain\r\n";
  std::ofstream("scenario/main.csv", std::ios::binary) << "%line%,%seq%,%text%\r\n1,@start,\r\n2,,a\r\n";
}
