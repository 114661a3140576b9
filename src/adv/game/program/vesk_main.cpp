// The program: the real platform backend, then the game's entry point.
#include "adv/game/app_class.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
  platform::ChooseBackend(&platform::OpenSdlBackend);
  return RunGame(argc > 1 ? argv[1] : "");
}
