#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "platform/RegularFile.h"

namespace tarnwick::platform {

bool isOnPseudoFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return true;
    // Kernel interfaces: their files report no size, may block on read or never end.
    constexpr std::array<unsigned long, 18> kPseudo{PROC_SUPER_MAGIC,    SYSFS_MAGIC,
                                                    DEBUGFS_MAGIC,       TRACEFS_MAGIC,
                                                    SECURITYFS_MAGIC,    CGROUP_SUPER_MAGIC,
                                                    CGROUP2_SUPER_MAGIC, PSTOREFS_MAGIC,
                                                    BPF_FS_MAGIC,        0x62656570 /* configfs */,
                                                    EFIVARFS_MAGIC,      0x65735543 /* fusectl */,
                                                    DEVPTS_SUPER_MAGIC,  0x19800202 /* mqueue */,
                                                    SELINUX_MAGIC,       SMACK_MAGIC,
                                                    BINFMTFS_MAGIC,      NSFS_MAGIC};
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(kPseudo.begin(), kPseudo.end(), type) != kPseudo.end();
}

}  // namespace tarnwick::platform
