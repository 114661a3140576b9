/*
 * Shows the game's system menu in its toolbar or right-button form and turns the chosen item into
 * a posted scenario request or a close of the main window. RunSystemMenu builds the items and adds
 * the menu under the root job. It places the menu beside the toolbar or at the pointer, then steps
 * application frames through the open effect, the wait for a choice or cancel, and the close
 * effect. Every wait stops early once no current application exists, and the menu is detached from
 * the root job however the function is left.
 */
#include "adv/game/system_menu.h"

#include <string>

#include "adv/widgets/common_menu.h"
#include "adv/widgets/frame_input.h"
#include "adv/widgets/scenario_player.h"
#include "core/app.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/window.h"
#include "platform/backend.h"
#include "platform/sjis.h"
#include "platform/window_messages.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "scenario/db_read.h"

namespace {

constexpr std::int32_t kMenuOrder = 1000;
// This id lies outside the request range 0 to 4, so choosing it only closes the menu.
constexpr std::int32_t kCloseId = 99;
// Id 5 also bounds the request table: only ids below it index kRequests.
constexpr std::int32_t kQuitId = 5;

enum class MenuKind { TOOLBAR, CONTEXT };

// False without an application to step: the menu then ends as if cancelled.
bool StepFrame() {
  IGApp* app = GetCurrentApp();
  if (app) app->Frame();
  return app != nullptr;
}

std::string ToolbarPosition() {
  IGScPlayer* player = GetScenarioPlayer();
  // This is empty without a player, which places the menu as for the bottom bar.
  return player ? ReadDbString(player->GetGlobalDB(), "/config/screen/toolbar_position") : "";
}

// Beside the toolbar: below a top bar, else (the bottom bar, and any other word, since the bar
// itself takes any other word for the bottom) standing on it.
Vec3f ToolbarMenuPlace(std::int32_t h) {
  ref_ptr<IGBg> layout = LoadBg("pic/parts/toolbar/toolbar.pgx", 5);
  const std::string where = ToolbarPosition();
  const bool top = where == "top" || where == "up";
  BgRect bar{0, 0, 0, 0};
  // Layer 1 of "%bar" is read for a top bar and layer 0 otherwise. Without the picture the rect
  // stays zero, which gives y 0 for a top bar and -h otherwise.
  if (layout) GetImageLayerRect(layout.get(), "%bar", top ? 1 : 0, &bar);
  // For a top bar, the menu's top meets the bar's bottom. Otherwise the menu's bottom meets the
  // bar's top: a bar top of 540 and a height of 168 give y 372.
  return top ? Vec3f{float(bar.left), float(bar.bottom), 0} : Vec3f{float(bar.left), float(bar.top - h), 0};
}

Vec3f ContextMenuPlace(VeskJob* menu, std::int32_t w, std::int32_t h) {
  BgPoint p = GetFrameInput(menu).Pointer();
  // Only the right and bottom edges are pulled inside 800 x 600. For example, a pointer at x 790
  // with a width of 100 gives x 700.
  if (p.x + w >= 800) p.x = 800 - w;
  if (p.y + h >= 600) p.y = 600 - h;
  return Vec3f{float(p.x), float(p.y), 0};
}

// The close goes through the window's own handling, which may ask first.
void CloseMainWindow() {
  IGWindow* window = VeskIfSingleton<IGWindow>::Get(SID_Window);
  HWND hwnd = window ? window->GetHandle() : nullptr;
  if (!hwnd) return;
  platform::Msg msg;
  msg.hwnd = hwnd;
  msg.message = WM_CLOSE;
  platform::GetBackend().DispatchMessage(msg);
}

void RunSystemMenu(MenuKind kind) {
  IGScPlayer* player = GetScenarioPlayer();
  // IsFlag is checked first, so a player without the flag counts as no replay.
  const bool memory = player && player->IsFlag("%memory%") && player->GetFlag("%memory%") != 0;
  ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu());
  const bool context = kind == MenuKind::CONTEXT;
  menu->AddItem(0, memory ? SJ("回想を終了する") : SJ("タイトルへ戻る"));
  menu->AddItem(1, context ? SJ("ゲーム設定") : SJ("設定"));
  // Only the right-button menu has the sound item; its id 2 still maps to "volume" in kRequests.
  if (context) menu->AddItem(2, SJ("音響設定"));
  menu->AddItem(3, SJ("ウィンドウ消去"));
  menu->AddItem(4, SJ("スキップ"));
  menu->AddItem(kQuitId, SJ("ゲーム終了"));
  menu->AddItem(kCloseId, SJ("閉じる"));

  VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
  // Without a root job nothing is shown and nothing is posted.
  if (!root) return;
  root->AddChild(menu.get(), kMenuOrder);
  menu->Build();
  // Build runs before this read, so the menu is placed using its built size.
  const BgSize size = *menu->GetSizePtr();
  const Vec3f place = context ? ContextMenuPlace(root, size.width, size.height) : ToolbarMenuPlace(size.height);
  menu->SetPositionVec(&place);

  // The menu leaves the tree however the wait ends, a quit unwinding it included.
  struct Detacher {
    AvgCommonMenu* menu;
    ~Detacher() { menu->Detach(); }
  } detacher{menu.get()};
  menu->StartEffect("open");
  bool running = true;
  while (running && menu->IsEffectRunning()) running = StepFrame();
  std::int32_t result = -1;
  while (running) {
    result = menu->GetResult();
    // A cancel leaves result at -1, so nothing is posted and the window is not closed.
    if (result != -1 || menu->IsCancelled()) break;
    running = StepFrame();
  }
  // The close effect starts before the choice is acted on and is waited out afterwards.
  menu->StartEffect("close");
  static const char* const kRequests[] = {"return", "config", "volume", "win_hide", "skip_to_menu"};
  // Ids 0 to 4 index kRequests directly, so id 2 posts "volume" and id 4 posts "skip_to_menu".
  if (result >= 0 && result < kQuitId) {
    if (player) player->PostRequest(kRequests[result], nullptr);
  } else if (result == kQuitId) {
    CloseMainWindow();
  }
  while (running && menu->IsEffectRunning()) running = StepFrame();
}

}  // namespace

void RunToolbarSystemMenu() { RunSystemMenu(MenuKind::TOOLBAR); }

void RunContextSystemMenu() { RunSystemMenu(MenuKind::CONTEXT); }
