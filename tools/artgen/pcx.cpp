#include "tools/artgen/pcx.h"

#include "platform/bytes.h"

namespace artgen {
namespace {

// One coded item: count pixels of value v; a literal is one pixel below C0h written as itself.
struct Token {
  uint8_t value;
  uint8_t count;
  bool literal;
  size_t Bytes() const { return literal ? 1 : 2; }
};

std::vector<Token> Tokens(const Picture& picture) {
  std::vector<Token> out;
  for (int y = 0; y < picture.height; ++y) {
    int x = 0;
    while (x < picture.width) {
      const uint8_t v = picture.At(x, y);
      int run = 1;
      while (x + run < picture.width && run < 63 && picture.At(x + run, y) == v) ++run;
      out.push_back({v, static_cast<uint8_t>(run), run == 1 && v < 0xC0});
      x += run;
    }
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::vector<Token>& tokens) {
  std::vector<uint8_t> out;
  for (const Token& t : tokens) {
    if (t.literal) {
      out.push_back(t.value);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | t.count));
      out.push_back(t.value);
    }
  }
  return out;
}

size_t Size(const std::vector<Token>& tokens) {
  size_t n = 0;
  for (const Token& t : tokens) n += t.Bytes();
  return n;
}

}  // namespace

std::vector<uint8_t> EncodeRows(const Picture& picture) { return Bytes(Tokens(picture)); }

std::optional<std::vector<uint8_t>> EncodeRowsExact(const Picture& picture, size_t target) {
  std::vector<Token> tokens = Tokens(picture);
  size_t size = Size(tokens);
  if (size > target) return std::nullopt;
  size_t extra = target - size;
  // +1: a literal becomes a run of one.
  for (Token& t : tokens) {
    if (extra == 0) break;
    if (t.literal) {
      t.literal = false;
      --extra;
    }
  }
  // +1: a run of a value below C0h gives up its first pixel as a literal; +2: as a run of one.
  std::vector<Token> out;
  out.reserve(tokens.size() + extra);
  for (const Token& t : tokens) {
    Token rest = t;
    while (extra > 0 && !rest.literal && rest.count >= 2) {
      if (extra == 1 && rest.value >= 0xC0) break;
      const bool as_literal = extra == 1;
      out.push_back({rest.value, 1, as_literal});
      extra -= as_literal ? 1 : 2;
      --rest.count;
    }
    out.push_back(rest);
  }
  if (extra != 0) return std::nullopt;
  return Bytes(out);
}

size_t PcxBytes(const Picture& picture) {
  return kPcxHeaderBytes + EncodeRows(picture).size() + kPaletteTrailerBytes;
}

std::optional<std::vector<uint8_t>> EncodePcx(const Picture& picture, std::optional<size_t> slot) {
  std::vector<uint8_t> rows = EncodeRows(picture);
  const size_t needed = kPcxHeaderBytes + rows.size() + kPaletteTrailerBytes;
  if (slot && *slot < needed) return std::nullopt;
  if (slot) {
    if (auto exact = EncodeRowsExact(picture, *slot - kPcxHeaderBytes - kPaletteTrailerBytes)) rows = std::move(*exact);
  }
  std::vector<uint8_t> out(slot.value_or(needed), 0);

  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version: 256-colour palette at the end
  out[2] = 1;     // encoding: run-length
  out[3] = 8;     // bits per pixel
  pc::SetWord(&out[4], 0);
  pc::SetWord(&out[6], 0);
  pc::SetWord(&out[8], static_cast<uint16_t>(picture.width - 1));
  pc::SetWord(&out[10], static_cast<uint16_t>(picture.height - 1));
  pc::SetWord(&out[12], 72);  // horizontal dots per inch
  pc::SetWord(&out[14], 72);  // vertical dots per inch
  out[65] = 1;           // planes
  pc::SetWord(&out[66], static_cast<uint16_t>(picture.width));  // bytes per line (our widths are even)
  pc::SetWord(&out[68], 1);   // palette info: colour
  pc::SetWord(&out[70], static_cast<uint16_t>(picture.width));
  pc::SetWord(&out[72], static_cast<uint16_t>(picture.height));

  std::copy(rows.begin(), rows.end(), out.begin() + kPcxHeaderBytes);

  size_t p = out.size() - kPaletteTrailerBytes;
  out[p++] = 0x0C;
  for (const Rgb& c : picture.palette) {
    out[p++] = static_cast<uint8_t>((c.r & 63) << 2);
    out[p++] = static_cast<uint8_t>((c.g & 63) << 2);
    out[p++] = static_cast<uint8_t>((c.b & 63) << 2);
  }
  return out;
}

}  // namespace artgen
