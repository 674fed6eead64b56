#include <errno.h>
#include <unistd.h>

#include <cstddef>

#include "standin/builder/KernelCopy.h"

namespace tarnwick::standin {

// copy_file_range shares blocks where the file system can and stops short
// across file systems on older kernels.
void copyInKernel(int in, int out, off_t size) {
    for (off_t copied = 0; copied < size;) {
        const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr,
                                                static_cast<std::size_t>(size - copied), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        copied += count;
    }
}

}  // namespace tarnwick::standin
