/*
 * Sets the viewer's starting state from its machine, data block and SelfSize.
 */
#include "pxo94nfo/viewer.h"

#include "pxo94nfo/self_size.h"

namespace pxo94nfo {

Viewer::Viewer(pc::Machine& m, const uint8_t* info) : machine(m), InfoData(info), music(m) {
  tracking.ExpectedSize = SelfSize.expected_size;
  tracking.SelfBufferSize = SelfSize.buffer_size;
  // Takes its length from SelfBufferSize, so it must follow that assignment.
  tracking.SelfBuffer.assign(tracking.SelfBufferSize, 0);
  tracking.SerialInfo.fill(0x01);
}

}  // namespace pxo94nfo
