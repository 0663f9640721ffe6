#include "dawnsight/control/end_screen.h"

#include <string>

#include "dawnsight/control/start_screen.h"
#include "dawnsight/demo.h"

namespace dawnsight {
namespace {

// A 40-column rule: the left corner, 38 times the line, the right corner.
std::string Rule(char left, char line, char right) {
  std::string rule(40, line);
  rule.front() = left;
  rule.back() = right;
  return rule;
}

}  // namespace

void ShowEndScreen(Demo& demo) {
  SweepCharHeight(demo, 0, 0, 0);
  demo.console.SetAttribute(0x0F);
  const std::string empty = Rule('\xB3', ' ', '\xB3');
  std::string top = "\n\r";
  top += Rule('\xDA', '\xC4', '\xBF');
  const std::string box[] = {
      top,
      "\xB3 -=\xF0 A PARALLAX Orchid Production \xF0=- \xB3",
      Rule('\xC6', '\xCD', '\xB5'),
      empty,
      "\xB3    an introduction: DAWN SIGHTING    \xB3",
      empty,
      Rule('\xC6', '\xCD', '\xB5'),
      "\xB3 Orchid Garden BBS    +49-40-555-0199 \xB3",
      Rule('\xC0', '\xC4', '\xD9'),
  };
  for (const std::string& line : box) demo.console.WriteLine(line);
  SweepCharHeight(demo, 0, 15, 50);
}

}  // namespace dawnsight
