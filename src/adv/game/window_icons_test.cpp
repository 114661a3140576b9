/*
 * Checks both icon sizes through a headless window: transparent corners, an opaque ribbon pixel,
 * and the pixels the window keeps for each icon kind.
 */
#include "adv/game/window_icons.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"

namespace {

TEST(WindowIcons, EmblemOnATransparentGroundReachesTheWindow) {
  platform::HeadlessBackend backend;
  std::unique_ptr<platform::NativeWindow> window = backend.CreateNativeWindow("", 0, 0, 800, 600);
  auto* headless = static_cast<platform::HeadlessWindow*>(window.get());
  for (const auto& [kindOf, sizeOf] : {std::pair{platform::ICON_BIG, 32}, std::pair{platform::ICON_SMALL, 16}}) {
    const int kind = kindOf, size = sizeOf;
    const std::vector<std::uint32_t> pixels = DrawWindowIcon(size);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size));
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * size + x]; };
    EXPECT_EQ(at(0, 0) >> 24, 0u) << size;
    EXPECT_EQ(at(size - 1, size - 1) >> 24, 0u) << size;
    // At size 16 this samples (8.5/16, 12.5/16), which is inside the ribbon, just above its
    // notched foot and below the lamp.
    EXPECT_EQ(at(size / 2, size * 3 / 4) >> 24, 0xFFu) << size;  // the ribbon
    window->SetIcon(kind, pixels.data(), size, size);
    const platform::HeadlessWindow::Icon& icon = headless->GetIcon(kind);
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.pixels, pixels);
  }
  // Setting the small icon after the large one must leave the large one's stored width unchanged.
  EXPECT_EQ(headless->GetIcon(platform::ICON_BIG).width, 32) << "the small icon kept apart from the large one";
}

}  // namespace
