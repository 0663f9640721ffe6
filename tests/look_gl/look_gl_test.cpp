#include "platform/frontend/look_gl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/frontend/keep_loaded.h"
#include "platform/frontend/look.h"
#include "tests/support/x_server.h"

namespace pc::look {
namespace {

// A test card: colour blocks, single lit pixels, one-pixel lines, a white field, grey ramps and a
// fine checker, so that every part of both looks' formulas has something to show.
std::vector<uint32_t> Card(int w, int h) {
  std::vector<uint32_t> c(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      if (y < 100) {
        v = static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / 100) << 8 | ((x / 40 + y / 20) % 2) * 0xC0);
      } else if (y < 200) {
        v = (x % 17 == 0 && y % 13 == 0) ? 0xFFFFFFu : ((y % 10 == 5) ? 0x5555FFu : 0);
      } else if (y < 260) {
        v = 0xFFFFFF;
      } else if (y < 330) {
        const uint32_t g = static_cast<uint32_t>(x * 255 / (w - 1));
        v = g << 16 | g << 8 | g;
      } else {
        v = ((x + y) % 2) ? 0xAAAAAAu : 0x000000u;
      }
      c[static_cast<size_t>(y) * w + x] = v;
    }
  }
  return c;
}

// The window's shader read back from an OpenGL window on an X server (Mesa's renderer on the
// processor), against the processor's reference: at most 0.1% of the pixels differ by more than 2 of
// 255 in a channel, at the window sizes of 1280x960 and 1920x1440, for both looks and both frame
// widths.
TEST(GlLook, ShaderMatchesTheReference) {
  testsupport::XServer server(2000, 1500);
  ASSERT_TRUE(server.ok()) << server.error();
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (const int oh : {960, 1440}) {
    const int ow = oh * 4 / 3;
    SDL_Window* window = SDL_CreateWindow("look", 0, 0, ow, oh, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string why;
    std::unique_ptr<GlLook> gl = GlLook::Create(window, why);
    ASSERT_NE(gl, nullptr) << why;
    KeepLibrariesLoaded();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    ASSERT_EQ(dw, ow);
    ASSERT_EQ(dh, oh);
    for (const int width : {640, 720}) {
      const std::vector<uint32_t> card = Card(width, 400);
      for (const Look look : {Look::kSharp, Look::kCrt}) {
        SCOPED_TRACE(std::string(LookName(look)) + " " + std::to_string(width) + " at " + std::to_string(ow) + "x" +
                     std::to_string(oh) + " on " + gl->renderer());
        gl->Draw(look, card, width, 400, ow, oh, 0, 0, ow, oh);
        const std::vector<uint32_t> got = gl->ReadBack(ow, oh);
        std::vector<uint32_t> want(static_cast<size_t>(ow) * oh);
        LookRenderer(4).Draw(look, card, width, 400, ow, oh, want);
        size_t off = 0, first_off = want.size();
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i) {
          int d = 0;
          for (const int shift : {0, 8, 16}) {
            d = std::max(d, std::abs(static_cast<int>(got[i] >> shift & 0xFF) - static_cast<int>(want[i] >> shift & 0xFF)));
          }
          off += d > 2;
          if (d > 2 && first_off == want.size()) first_off = i;
          worst = std::max(worst, d);
        }
        EXPECT_LE(static_cast<double>(off) / static_cast<double>(want.size()), 0.001) << "worst " << worst << ", first at " << first_off % ow << "," << first_off / ow;
        if (std::getenv("LOOK_GL_DUMP")) {
          for (const auto& [name, img] : {std::pair<const char*, const std::vector<uint32_t>*>{"got", &got}, {"want", &want}}) {
            const std::string file = std::string(std::getenv("LOOK_GL_DUMP")) + "/" + name + "-" + LookName(look) + "-" +
                                     std::to_string(width) + "-" + std::to_string(oh) + ".ppm";
            std::FILE* f = std::fopen(file.c_str(), "wb");
            std::fprintf(f, "P6 %d %d 255\n", ow, oh);
            for (const uint32_t px : *img) {
              const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                            static_cast<unsigned char>(px)};
              std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
          }
        }
        RecordProperty(std::string(LookName(look)) + "_" + std::to_string(width) + "_" + std::to_string(oh) + "_worst",
                       worst);
      }
    }
    gl.reset();
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace pc::look
