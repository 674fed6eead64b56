#include "standin/builder/KernelCopy.h"

namespace tarnwick::standin {

// macOS has no offset-preserving kernel copy between two open files; the
// caller's reads and writes copy everything.
void copyInKernel(int, int, off_t) {}

}  // namespace tarnwick::standin
