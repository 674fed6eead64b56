#pragma once

#include <sys/types.h>

namespace tarnwick::standin {

// Copies up to `size` bytes from `in` to `out` inside the kernel, from and to
// each file's offset, where the system can; the caller's plain reads and writes
// take over wherever it stops short.
void copyInKernel(int in, int out, off_t size);

}  // namespace tarnwick::standin
