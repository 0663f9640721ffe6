// Every picture of the show, each painted for the part that shows it. A picture is drawn at a detail
// level; the generator raises the level until the file fits the picture's slot.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/artgen/paint.h"
#include "tools/artgen/pcx.h"

namespace artgen {

struct Artwork {
  std::string name;
  std::function<Picture(const Detail&)> draw;
};

std::vector<Artwork> SightingArt();  // images 1..20 of sighting.pxo, in order
std::vector<Artwork> Part1Art();     // images 1..5 of part1.pxo
Artwork UfoArt();                    // ufo.pcx

}  // namespace artgen
