# Sourced before building or running the sanitized tests (the build lists
# each test binary's cases by running it). Errors stop the program with a
# stack; leaks are reported, less the few the suppression file names. A
# failed allocation returns null as it does without the sanitizer (the class
# allocators promise null, and a test checks it) instead of stopping.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:allocator_may_return_null=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
