/*
 * Draws the frame on the graphics card: each picture is uploaded as textures and one fragment
 * shader computes every output pixel. Create makes the context and Init loads the functions,
 * builds the program and makes the two textures. Draw then fills those textures, sets the uniforms
 * and draws, and ReadBack fetches the result. All of it acts on whichever OpenGL context is
 * current, so the one made in Create must be current during each call, the destructor included.
 * The texture sizes kept between frames decide whether Draw allocates storage or only overwrites
 * it.
 */
#include "platform/frontend/look_gl.h"

#include <SDL_opengl.h>

#include <algorithm>

#include "platform/frontend/look_shader.h"

namespace pc::look {

// The OpenGL functions used, from SDL's loader (SDL_GL_GetProcAddress): no library is linked for them.
struct GlLook::Functions {
  // decltype takes only the type of these declarations and never refers to the functions
  // themselves, so the linker looks for no OpenGL symbol.
  decltype(&glGetString) GetString = nullptr;
  decltype(&glGetError) GetError = nullptr;
  decltype(&glViewport) Viewport = nullptr;
  decltype(&glClearColor) ClearColor = nullptr;
  decltype(&glClear) Clear = nullptr;
  decltype(&glGenTextures) GenTextures = nullptr;
  decltype(&glDeleteTextures) DeleteTextures = nullptr;
  decltype(&glBindTexture) BindTexture = nullptr;
  decltype(&glTexImage2D) TexImage2D = nullptr;
  decltype(&glTexSubImage2D) TexSubImage2D = nullptr;
  decltype(&glTexParameteri) TexParameteri = nullptr;
  decltype(&glPixelStorei) PixelStorei = nullptr;
  decltype(&glReadPixels) ReadPixels = nullptr;
  decltype(&glDrawArrays) DrawArrays = nullptr;
  decltype(&glFinish) Finish = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  PFNGLUNIFORM1FPROC Uniform1f = nullptr;
  PFNGLUNIFORM2IPROC Uniform2i = nullptr;
  PFNGLUNIFORM4FPROC Uniform4f = nullptr;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
  PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;

  // Looks up every name even after one has failed; a single null pointer makes the result false,
  // and Init then gives up before calling any of them.
  bool Load() {
    bool ok = true;
    const auto get = [&ok](auto& f, const char* name) {
      // f is a reference to a pointer, and the cast needs the plain pointer type, hence the
      // reference is stripped.
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(SDL_GL_GetProcAddress(name));
      ok = ok && f != nullptr;
    };
    get(GetString, "glGetString");
    get(GetError, "glGetError");
    get(Viewport, "glViewport");
    get(ClearColor, "glClearColor");
    get(Clear, "glClear");
    get(GenTextures, "glGenTextures");
    get(DeleteTextures, "glDeleteTextures");
    get(BindTexture, "glBindTexture");
    get(TexImage2D, "glTexImage2D");
    get(TexSubImage2D, "glTexSubImage2D");
    get(TexParameteri, "glTexParameteri");
    get(PixelStorei, "glPixelStorei");
    get(ReadPixels, "glReadPixels");
    get(DrawArrays, "glDrawArrays");
    get(Finish, "glFinish");
    get(ActiveTexture, "glActiveTexture");
    get(CreateShader, "glCreateShader");
    get(DeleteShader, "glDeleteShader");
    get(ShaderSource, "glShaderSource");
    get(CompileShader, "glCompileShader");
    get(GetShaderiv, "glGetShaderiv");
    get(GetShaderInfoLog, "glGetShaderInfoLog");
    get(CreateProgram, "glCreateProgram");
    get(DeleteProgram, "glDeleteProgram");
    get(AttachShader, "glAttachShader");
    get(LinkProgram, "glLinkProgram");
    get(GetProgramiv, "glGetProgramiv");
    get(GetProgramInfoLog, "glGetProgramInfoLog");
    get(UseProgram, "glUseProgram");
    get(GetUniformLocation, "glGetUniformLocation");
    get(Uniform1i, "glUniform1i");
    get(Uniform1f, "glUniform1f");
    get(Uniform2i, "glUniform2i");
    get(Uniform4f, "glUniform4f");
    get(GenVertexArrays, "glGenVertexArrays");
    get(DeleteVertexArrays, "glDeleteVertexArrays");
    get(BindVertexArray, "glBindVertexArray");
    return ok;
  }
};

// The attributes must be set before the context is made, because SDL reads them at that moment. On
// each failure the local unique_ptr destroys the half-built object, whose destructor deletes the
// context if there is one.
std::unique_ptr<GlLook> GlLook::Create(SDL_Window* window, std::string& why, bool software) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  std::unique_ptr<GlLook> look(new GlLook());
  look->context_ = SDL_GL_CreateContext(window);
  if (!look->context_) {
    why = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    return nullptr;
  }
  if (SDL_GL_MakeCurrent(window, look->context_) != 0) {
    why = std::string("OpenGL: ") + SDL_GetError();
    return nullptr;
  }
  if (!look->Init(why, software)) return nullptr;
  return look;
}

// A false return leaves why set and whatever was already made in the members, for the destructor
// to release. Only the shader objects, which no member holds, are deleted here.
bool GlLook::Init(std::string& why, bool software) {
  gl_ = std::make_unique<Functions>();
  if (!gl_->Load()) {
    why = "OpenGL 3.3 functions are missing";
    return false;
  }
  if (const auto* name = gl_->GetString(GL_RENDERER)) renderer_ = reinterpret_cast<const char*>(name);
  if (!software) {
    // A match anywhere in the name counts, since drivers add details round it. A null GL_RENDERER
    // leaves the name empty, which matches nothing and passes.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
      if (renderer_.find(soft) != std::string::npos) {
        why = "OpenGL is done by the processor (" + renderer_ + ")";
        return false;
      }
    }
  }
  // Returns 0 on failure, which OpenGL never uses as a shader's name, so callers can test the
  // result directly.
  const auto compile = [&](GLenum type, const char* body) -> unsigned {
    const unsigned shader = gl_->CreateShader(type);
    // The version line has to come before everything else in the source, so it goes in as a first
    // string of its own; the null lengths mean that both strings end at their terminator.
    const char* parts[] = {"#version 330 core\n", body};
    gl_->ShaderSource(shader, 2, parts, nullptr);
    gl_->CompileShader(shader);
    GLint ok = 0;
    gl_->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      gl_->GetShaderInfoLog(shader, sizeof log, nullptr, log);
      why = std::string("the look's shader does not compile: ") + log;
      gl_->DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  const unsigned vs = compile(GL_VERTEX_SHADER, kLookVertexShader);
  if (!vs) return false;
  const unsigned fs = compile(GL_FRAGMENT_SHADER, kLookFragmentShader);
  if (!fs) {
    gl_->DeleteShader(vs);
    return false;
  }
  program_ = gl_->CreateProgram();
  gl_->AttachShader(program_, vs);
  gl_->AttachShader(program_, fs);
  gl_->LinkProgram(program_);
  // Deleting an attached shader only marks it: it lives until the program is deleted, so nothing
  // more has to be kept for it.
  gl_->DeleteShader(vs);
  gl_->DeleteShader(fs);
  GLint linked = 0;
  gl_->GetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[2048] = {};
    gl_->GetProgramInfoLog(program_, sizeof log, nullptr, log);
    why = std::string("the look's shader does not link: ") + log;
    return false;
  }
  // The vertex shader reads no attributes, but a core profile refuses to draw without a vertex
  // array bound, so an empty one is made.
  gl_->GenVertexArrays(1, &vao_);
  unsigned textures[2] = {};
  gl_->GenTextures(2, textures);
  source_ = textures[0];
  halo_ = textures[1];
  for (const unsigned t : textures) {
    gl_->BindTexture(GL_TEXTURE_2D, t);
    // The shader fetches single texels and does its own mixing. The default minifying filter
    // expects mipmaps, and with level 0 alone the texture would count as incomplete.
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  if (gl_->GetError() != GL_NO_ERROR) {
    why = "OpenGL reported an error while setting up the look";
    return false;
  }
  return true;
}

// OpenGL objects go before their context. After a failed link the textures and the vertex array
// are still 0, which the delete calls ignore.
GlLook::~GlLook() {
  if (gl_ && program_) {
    const unsigned textures[2] = {source_, halo_};
    gl_->DeleteTextures(2, textures);
    gl_->DeleteVertexArrays(1, &vao_);
    gl_->DeleteProgram(program_);
  }
  if (context_) SDL_GL_DeleteContext(context_);
}

void GlLook::Draw(Look look, std::span<const uint32_t> frame, int width, int height, int drawable_w, int drawable_h,
                  int left, int top, int w, int h) {
  if (frame.size() < static_cast<size_t>(width) * height || width <= 0 || height <= 0) return;
  Functions& gl = *gl_;
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, source_);
  // The words' bytes B, G, R, 0 in memory, so red lands in the texture's red.
  if (width != source_w_ || height != source_h_) {
    // The stored size starts at 0 x 0 and empty frames were turned away above, so the first frame
    // always allocates.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    source_w_ = width;
    source_h_ = height;
  } else {
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
  }
  // Takes the picture's height h, not the drawable's, as the mask's pitch depends on the size at
  // which the picture is shown.
  const CrtGeometry g = MakeCrtGeometry(crt_, width, height, h);
  gl.ActiveTexture(GL_TEXTURE1);
  gl.BindTexture(GL_TEXTURE_2D, halo_);
  // The sharp branch of the shader returns before it reads the halo, so that texture may keep an
  // old image.
  if (look == Look::kCrt) {
    const std::vector<float> halo = HaloImage(crt_, g, frame, width, height);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (g.halo_w != halo_w_ || g.halo_h != halo_h_) {
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, g.halo_w, g.halo_h, 0, GL_RGB, GL_FLOAT, halo.data());
      halo_w_ = g.halo_w;
      halo_h_ = g.halo_h;
    } else {
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, g.halo_w, g.halo_h, GL_RGB, GL_FLOAT, halo.data());
    }
  }

  // The viewport is the whole drawable because the shader places the picture by uRect and paints
  // black outside it.
  gl.Viewport(0, 0, drawable_w, drawable_h);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.UseProgram(program_);
  const auto at = [&](const char* name) { return gl.GetUniformLocation(program_, name); };
  gl.Uniform1i(at("uSource"), 0);
  gl.Uniform1i(at("uHalo"), 1);
  gl.Uniform1i(at("uLook"), look == Look::kCrt ? 1 : 0);
  gl.Uniform2i(at("uSourceSize"), width, height);
  // OpenGL counts rows from the bottom: with a drawable 1000 high, top 10 and h 900, the picture's
  // bottom edge is at 90.
  gl.Uniform4f(at("uRect"), static_cast<float>(left), static_cast<float>(drawable_h - top - h), static_cast<float>(w),
               static_cast<float>(h));
  // Division rounded up: 1600 output columns from 640 give 2239 / 640 = 3. The minimum of 1
  // matters because the shader divides by this value.
  gl.Uniform2i(at("uPrescale"), std::max(1, (w + width - 1) / width), std::max(1, (h + height - 1) / height));
  gl.Uniform1f(at("uGamma"), static_cast<float>(crt_.gamma));
  gl.Uniform1f(at("uWDim"), g.w_dim);
  gl.Uniform1f(at("uWGrow"), g.w_grow);
  gl.Uniform1f(at("uHorizontal"), g.horizontal);
  gl.Uniform1i(at("uTaps"), g.taps);
  gl.Uniform1i(at("uMaskPeriod"), g.mask.period);
  gl.Uniform1f(at("uMaskDepth"), static_cast<float>(g.mask.depth));
  gl.Uniform1f(at("uShare"), g.share);
  gl.Uniform2i(at("uHaloSize"), g.halo_w, g.halo_h);
  gl.BindVertexArray(vao_);
  // The three corners come from gl_VertexID alone: (-1, -1), (3, -1) and (-1, 3), a triangle that
  // contains the whole viewport.
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

// Call it before the buffers are swapped, since a swap leaves the back buffer's contents
// undefined.
std::vector<uint32_t> GlLook::ReadBack(int drawable_w, int drawable_h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(drawable_w) * drawable_h * 4);
  gl_->Finish();
  gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_->ReadPixels(0, 0, drawable_w, drawable_h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(static_cast<size_t>(drawable_w) * drawable_h);
  for (int y = 0; y < drawable_h; ++y) {
    // The rows arrive bottom first, so output row 0 of 400 is read from row 399.
    const uint8_t* row = rgba.data() + static_cast<size_t>(drawable_h - 1 - y) * drawable_w * 4;
    for (int x = 0; x < drawable_w; ++x) {
      const uint8_t* p = row + 4 * x;
      out[static_cast<size_t>(y) * drawable_w + x] = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
  }
  return out;
}

}  // namespace pc::look
