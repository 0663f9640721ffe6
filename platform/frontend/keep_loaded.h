// Keeps every shared object loaded now mapped until the process ends. The libraries SDL loads for a
// window (X11, the OpenGL dispatch, Mesa's driver) would otherwise be unloaded with it, and the leak
// checker of the sanitizer build could no longer read the stacks of what they keep.
#pragma once

#include <dlfcn.h>
#include <link.h>

namespace pc {

inline void KeepLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) ::dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace pc
