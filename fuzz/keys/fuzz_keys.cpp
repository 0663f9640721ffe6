// libFuzzer harness of the key-script reader (--keys): any text either gives lines whose frames only go
// forward and whose keys the keyboard knows, or is refused with an OptionError whose message is printable
// and short; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/devices/keyboard.h"
#include "platform/frontend/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    int64_t frame = 0;
    for (const pc::KeyScriptLine& k : pc::ParseKeyScript(text, "keys.txt")) {
      if (k.frame < frame || !pc::ParseKeyName(k.key) || k.line < 1) std::abort();
      frame = k.frame;
    }
  } catch (const pc::OptionError& e) {
    const std::string message = e.what();
    if (message.size() > 400) std::abort();
    for (const char c : message) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
  }
  return 0;
}
