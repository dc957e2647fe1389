#include "defences/start_resources.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vcl::start_resources {
namespace {

// The program holds 11 descriptors once its window shows on a desktop with the accessibility bus,
// 18 in a GNOME session after a paste and a context menu (GIO's, the GTK theme's), of which 3
// were open when it began. 32 leave room for an input method's and a portal's connections.
constexpr int kDescriptors = 32;
// With the heap in one arena the start needs about 30 MiB of address space beyond the 77 MiB
// mapped when it begins (it fails under `ulimit -v` 100000 KiB and shows at 110000), in a GNOME
// session about 80 MiB (GTK, GIO and their threads' stacks: it shows from 160000 KiB on). The rest
// is room for a long paste, which takes 2 bytes a character.
constexpr unsigned long kAddressSpaceMiB = 160;

// How many descriptors are open, or -1 when none is left to count them with; nothing when they
// cannot be counted (no /proc).
std::optional<int> OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return errno == EMFILE || errno == ENFILE ? std::optional(-1) : std::nullopt;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the directory's own
}

// The descriptors that can still be opened, or nothing when that is not known.
std::optional<long long> FreeDescriptors(const rlimit& files) {
  if (files.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::optional<int> open = OpenDescriptors();
  if (!open) return std::nullopt;
  if (*open < 0) return 0;
  return static_cast<long long>(files.rlim_cur) - *open;
}

std::string TooFewDescriptors(const rlimit& files, long long free) {
  char text[200];
  std::snprintf(text, sizeof text,
                "too few file descriptors: the limit (ulimit -n) of %llu leaves %lld free, where "
                "the window needs %d",
                static_cast<unsigned long long>(files.rlim_cur), std::max(free, 0LL), kDescriptors);
  return text;
}

// Whether `mib` MiB of address space can still be had.
bool AddressSpaceLeft(unsigned long mib) {
  const std::size_t size = std::size_t{mib} << 20;
  void* probe =
      ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  ::munmap(probe, size);
  return true;
}

std::string TooLittleMemory(const rlimit& space) {
  char text[200];
  std::snprintf(text, sizeof text,
                "too little memory: the address space limit (ulimit -v) of %llu KiB leaves less "
                "than the %lu MiB that the window needs",
                static_cast<unsigned long long>(space.rlim_cur / 1024), kAddressSpaceMiB);
  return text;
}

}  // namespace

std::optional<std::string> Prepare() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (const auto free = FreeDescriptors(files); free && *free < kDescriptors) {
      // The soft limit is the process's own to raise, up to the hard one. (Everything here
      // waits on descriptors with poll, never select, which a high number would break.)
      const rlim_t wanted = files.rlim_cur + static_cast<rlim_t>(kDescriptors - *free);
      rlimit raised = files;
      raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
      if (raised.rlim_cur > files.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
        files = raised;
      }
      if (const auto left = FreeDescriptors(files); left && *left < kDescriptors) {
        return TooFewDescriptors(files, *left);
      }
    }
  }
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    // Each thread's own heap (glibc's arena) reserves 64 MiB of address space, and a thread
    // that cannot have one takes the first: under a limit the heap stays one, which is what a
    // limit leaves anyway, and the space the start needs is known.
    ::mallopt(M_ARENA_MAX, 1);
    if (!AddressSpaceLeft(kAddressSpaceMiB)) return TooLittleMemory(space);
  }
  return std::nullopt;
}

std::optional<std::string> RanOut() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // The start had kDescriptors free; a failed start that used most of them ran out.
    if (const auto free = FreeDescriptors(files); free && *free < kDescriptors / 4) {
      return TooFewDescriptors(files, *free);
    }
  }
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY &&
      !AddressSpaceLeft(kAddressSpaceMiB / 4)) {
    return TooLittleMemory(space);
  }
  return std::nullopt;
}

}  // namespace vcl::start_resources
