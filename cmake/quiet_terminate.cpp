// Linked into every deliverable (all of them GUI programs or libraries of
// one): the C++ library's verbose terminate handler writes the demangled type
// of an uncaught exception to a console these programs never have, and it
// carries the whole demangler into each binary. Ending at once is what it
// does after printing anyway.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
