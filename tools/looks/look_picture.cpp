// Draws a picture in a look on the processor (LookRenderer, the reference every execution of the looks
// is held to) and writes it as a PNG: for instance a frame the program wrote with --screenshot-at, at
// the size a window or a page shows it.
//
//   look_picture IN.png OUT.png --look sharp|crt --size 1280x960 [--threads N]
//
// OUT.png is written complete or not at all.
#include <png.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend/look.h"
#include "platform/frontend/png.h"
#include "platform/vga/frame.h"

namespace {

// The picture of a PNG file as 0x00RRGGBB words (libpng's simplified reader; any PNG it reads).
pc::vga::Frame ReadPicture(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    throw std::runtime_error(file + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error(file + ": " + image.message);
  }
  pc::vga::Frame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height);
  for (size_t i = 0; i < frame.rgb.size(); ++i) {
    frame.rgb[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  }
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Draws a PNG picture in a look (sharp or crt) at a size, as the window and the page show it."};
  std::string in, out, look_name = "sharp", size;
  int threads = 4;
  app.add_option("in", in, "the picture (PNG)")->required();
  app.add_option("out", out, "the picture in the look (PNG)")->required();
  app.add_option("--look", look_name, "sharp or crt");
  app.add_option("--size", size, "the output's size, WIDTHxHEIGHT")->required();
  app.add_option("--threads", threads, "threads that share the rows")->check(CLI::Range(1, 64));
  CLI11_PARSE(app, argc, argv);
  try {
    const std::optional<pc::look::Look> look = pc::look::ParseLook(look_name);
    if (!look) throw std::runtime_error("--look: expected sharp or crt, got '" + look_name + "'");
    int width = 0, height = 0;
    char extra = 0;
    if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 1 || height < 1 ||
        width > 16384 || height > 16384) {
      throw std::runtime_error("--size: expected WIDTHxHEIGHT (1 to 16384 each), got '" + size + "'");
    }
    const pc::vga::Frame source = ReadPicture(in);
    pc::vga::Frame picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height);
    pc::look::LookRenderer(threads).Draw(*look, source.rgb, source.width, source.height, width, height, picture.rgb);
    pc::WritePng(out, picture);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "look_picture: %s\n", e.what());
    return 1;
  }
  return 0;
}
