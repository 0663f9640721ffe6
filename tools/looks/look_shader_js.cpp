// Writes the looks' shaders (platform/frontend/look_shader.h) as a script for the page: one source for
// the window's OpenGL and the page's WebGL 2. Usage: look_shader_js OUT.js (complete or absent).
#include <cstdio>
#include <exception>
#include <string>

#include "platform/frontend/look_shader.h"
#include "platform/frontend/output_file.h"

namespace {

// The text as a JavaScript string literal.
std::string Literal(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n\" +\n  \"";
    } else if (c < 0x20 || c >= 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: look_shader_js OUT.js\n");
    return 2;
  }
  std::string text =
      "// Made by the build (tools/looks/look_shader_js) from platform/frontend/look_shader.h: the looks'\n"
      "// shaders, the window's OpenGL text under WebGL 2's version line. Do not edit.\n"
      "\"use strict\";\n"
      "const pxoLookShaders = {\n"
      "  version: \"#version 300 es\\n\",\n";
  text += "  vertex: " + Literal(pc::look::kLookVertexShader) + ",\n";
  text += "  fragment: " + Literal(pc::look::kLookFragmentShader) + ",\n};\n";
  try {
    pc::WriteWholeFile(argv[1], text.data(), text.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "look_shader_js: %s\n", e.what());
    return 1;
  }
  return 0;
}
