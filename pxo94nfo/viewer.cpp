#include "pxo94nfo/viewer.h"

namespace pxo94nfo {

Viewer::Viewer(pc::Machine& m, const uint8_t* info) : machine(m), InfoData(info) {
  tracking.SerialInfo.fill(0x01);
}

}  // namespace pxo94nfo
