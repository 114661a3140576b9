// The program: chooses the platform backend, files the engine's classes, and runs the
// application with the start-up settings of "config.cfg". The stage is empty until the game
// joins this folder.
#include "app/app.h"
#include "core/interface_mng.h"
#include "core/shortcuts.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/scene_fader.h"
#include "presentation/image/bg_mng.h"
#include "presentation/text/font_maker.h"
#include "raster/bg.h"
#include "sound/pcm_device.h"

namespace {

class StageApp : public VeskApp {
 public:
  void MainLoop() override {
    for (;;) YieldFrame();
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::ChooseBackend(&platform::OpenSdlBackend);
  InstallEngineClasses();
  if (CreateInterfaceMng() != S_OK) return 255;
  {
    AppDescriptor descriptor;
    descriptor.window_class = "Tavelo_APP_CLASS";
    ref_ptr<StageApp> app(new StageApp);
    app->SetDescriptor(&descriptor, nullptr);
    app->LoadConfig("config.cfg");
    app->SetCommandLine(argc > 1 ? argv[1] : "");
    app->Run();
    app->SaveConfig("config.cfg");
  }
  ReleaseInterfaceMng();
  return 0;
}
