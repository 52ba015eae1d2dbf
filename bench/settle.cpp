// settle MEGABYTES: fills that much fresh memory in huge pages and exits,
// handing it back at once. The benchmarks run it before every timed run so
// that each program starts from the same state of the machine's free memory.
// On a virtual machine that reports freed memory to its host, a page the
// guest kernel hands out costs little when another process freed it just
// before and a great deal when the host took it back; without this step a
// run's cost depends on how much memory the run before it freed. Built only
// for benchmarking.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: settle MEGABYTES\n");
    return 2;
  }
  const size_t bytes = std::strtoull(argv[1], nullptr, 10) << 20;
  if (bytes == 0) return 0;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("settle: mmap");
    return 1;
  }
  madvise(memory, bytes, MADV_HUGEPAGE);
  auto* bytes_at = static_cast<volatile char*>(memory);
  for (size_t at = 0; at < bytes; at += 4096) bytes_at[at] = 1;
  return 0;
}
