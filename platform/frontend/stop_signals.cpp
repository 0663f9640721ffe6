/*
 * The constructor installs one handler for both signals and keeps the previous actions, which the
 * destructor puts back.
 */
#include "platform/frontend/stop_signals.h"

namespace pc {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal) { stop_signal = signal; }

}  // namespace

StopSignals::StopSignals() {
  stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets interrupted system calls resume where they can instead of failing with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

int StopSignals::Caught() { return stop_signal; }

}  // namespace pc
