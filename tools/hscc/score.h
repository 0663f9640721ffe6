// The HSC song compiler: a readable score (instruments as OPL2 settings, tracks of notes, patterns that
// put tracks on channels, the order list) turned into the bytes of an HSC song. The score format is
// described in pxo94nfo/data/song/README.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hscc {

struct CompileResult {
  std::vector<uint8_t> song;  // the song's bytes; empty when there is an error
  std::string error;          // "<name>:<line>: <what>" for the first error found
  int patterns = 0;
  int orders = 0;             // order list entries before the end
  bool ok() const { return error.empty(); }
};

// Compiles the score text; name is what error messages call the file.
CompileResult CompileScore(std::string_view text, std::string_view name);

}  // namespace hscc
