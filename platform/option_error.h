// A bad value of an option of the run (the machine's, a card's, an output's): the message names the
// option. The runner prints it and exits with code 2 before the program starts.
#pragma once

#include <stdexcept>

namespace pc {

struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace pc
