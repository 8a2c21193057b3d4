/*
 * Checks choose_presentation, which maps a GL renderer string and a GLX extension list to a
 * two-flag Presentation. Software rasterisers, including llvmpipe named inside a zink renderer
 * string, get the second flag. They get the first only when GLX_MESA_copy_sub_buffer appears as a
 * whole name in the list. Hardware renderers and an empty renderer get neither, whatever the
 * extensions.
 */
#include "platform/gui/draw/gl_driver.h"

#include <gtest/gtest.h>

namespace varnel::platform::gui {
namespace {

TEST(Presentation, SoftwareRasterisersKeepTheirSavingsAndNoOtherDriverGetsThem) {
  // Mesa's DRI3 lists GLX_MESA_copy_sub_buffer for hardware drivers too.
  const char* kWith = "GLX_ARB_create_context GLX_EXT_buffer_age GLX_MESA_copy_sub_buffer GLX_SGI_swap_control";
  // The same list without the copy extension, so a software renderer drops to software_whole.
  const char* kWithout = "GLX_ARB_create_context GLX_EXT_buffer_age GLX_SGI_swap_control";
  // software_whole keeps the software flag but loses the one the copy extension gives; hardware
  // has both false.
  const Presentation software{true, true}, software_whole{false, true}, hardware{false, false};
  const struct {
    const char* renderer;
    const char* extensions;
    Presentation want;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", kWith, software},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", kWithout, software_whole},
      {"softpipe", kWith, software},
      {"Software Rasterizer", kWith, software},
      {"swrast", kWith, software},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", kWith, software},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kWith, hardware},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", kWith, hardware},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", kWith, hardware},
      {"virgl (AMD Radeon RX 6600)", kWith, hardware},
      {"", kWith, hardware},
      // A name that only begins like the extension's is not it.
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "GLX_MESA_copy_sub_buffer_x GLX_EXT_buffer_age", software_whole},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "GLX_MESA_copy_sub_buffer", software},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "", software_whole},
  };
  // A failure prints the row's renderer and extensions, naming the mismatched case.
  for (const auto& c : cases) {
    const Presentation got = choose_presentation(c.renderer, c.extensions);
    EXPECT_EQ(got, c.want) << c.renderer << " with " << c.extensions;
  }
}

}  // namespace
}  // namespace varnel::platform::gui
