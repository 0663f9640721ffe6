// How a headless run is stopped from outside: SIGINT (Ctrl+C) or SIGTERM.
//
// While a StopSignals lives, either signal is only noted, and the runner ends the run at the next frame
// as --until ends it, every output complete. A second signal ends the process at once: the handler is
// reset by the first. A window run has none: SDL turns an interrupt into a close of the window.
#pragma once

#include <csignal>

namespace pc {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came (SIGINT or SIGTERM) since the last StopSignals was made, or 0.
  static int Caught();

 private:
  struct sigaction old_int_ {}, old_term_ {};
};

}  // namespace pc
