// The looks (look.h) drawn by OpenGL 3.3 in an SDL window, with the shader of look_shader.h: the frame
// goes up as a texture, the halo image (computed here on the processor, a few hundred pixels) as
// another, and one pass draws the picture letterboxed into the window's drawable.
//
// Left out: the crt look's curvature (a processor-only option), any OpenGL older than 3.3 core (Create
// fails, and the window falls back to drawing sharp on the processor).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/frontend/look.h"

namespace pc::look {

class GlLook {
 public:
  // Makes an OpenGL 3.3 core context on window (created with SDL_WINDOW_OPENGL) and the shader.
  // Returns null and sets why when OpenGL is not usable, or when it is done by the processor (Mesa's
  // llvmpipe and the like) and software is false.
  static std::unique_ptr<GlLook> Create(SDL_Window* window, std::string& why, bool software = true);
  ~GlLook();
  GlLook(const GlLook&) = delete;
  GlLook& operator=(const GlLook&) = delete;

  // Draws the frame (0x00RRGGBB, width x height) in look into the drawable (drawable_w x drawable_h),
  // the 4:3 picture in the rectangle (left, top, w, h; top counted from the drawable's top), black
  // around it. Does not swap.
  void Draw(Look look, std::span<const uint32_t> frame, int width, int height, int drawable_w, int drawable_h,
            int left, int top, int w, int h);
  // The drawable's pixels after Draw, as 0x00RRGGBB rows from the top (for tests).
  std::vector<uint32_t> ReadBack(int drawable_w, int drawable_h);
  // The renderer's name (GL_RENDERER).
  const std::string& renderer() const { return renderer_; }

 private:
  struct Functions;
  GlLook() = default;
  bool Init(std::string& why, bool software);

  SDL_GLContext context_ = nullptr;
  std::unique_ptr<Functions> gl_;
  unsigned program_ = 0, vao_ = 0, source_ = 0, halo_ = 0;
  int source_w_ = 0, source_h_ = 0, halo_w_ = 0, halo_h_ = 0;
  std::string renderer_;
  CrtParameters crt_ = kCrt;
};

}  // namespace pc::look
