// The sanitizers' settings for every test program, compiled into each of them: the
// runtimes ask these functions when they start, so no environment has to reach the tests.

extern "C" {

// Allocations that Qt, fontconfig and the X/offscreen platform keep for the process's life.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n"
         "leak:libQt6Core\n"
         "leak:libQt6Gui\n"
         "leak:libQt6Widgets\n"
         "leak:libdbus\n";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
