// Placeholder so the tree links until the component is built.
#include "platform/devices/ultrasound.h"

namespace pc {
Ultrasound::Ultrasound(Machine&, const UltrasoundConfig&) {}
}  // namespace pc
