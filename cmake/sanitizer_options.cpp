// The sanitizers' options for a whole process of the sanitizer build, compiled into every program that
// links the frontends (the window among them): the runtimes read them at start-up, before main.
//
// Under the leak checker, the libraries behind the window (the X11 client libraries, the OpenGL dispatch
// and its driver, D-Bus) are loaded by SDL at run time and unloaded again when the window closes: what
// they still held would be reported as lost, from a library no longer mapped, whose stack cannot be read.
// The window keeps them loaded instead (KeepLibrariesLoaded, platform/frontend/keep_loaded.h), so their
// memory stays reachable, and stacks are unwound from the unwind tables rather than frame pointers,
// which not every system library keeps, so a suppression by library name sees every frame.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// D-Bus's client library loses a read buffer of the connection SDL opens when its video starts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
