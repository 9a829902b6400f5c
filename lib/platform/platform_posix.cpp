#include "lib/platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

pthread_mutex_t g_output_lock;
pthread_mutex_t g_record_lock;

// A pthread start routine returns void*; the trampoline adapts the
// CreateThread form. Each thread's routine, parameter and pthread_t live in a
// record of its own on the heap, from its start until it is joined, so that
// a process may start and join threads any number of times.
struct ThreadSlot {
  ThreadRoutine routine;
  void* parameter;
  pthread_t thread;
};

void* trampoline(void* slot_address) {
  ThreadSlot* slot = static_cast<ThreadSlot*>(slot_address);
  slot->routine(slot->parameter);
  return nullptr;
}

}  // namespace

bool start_thread(ThreadRoutine routine, void* parameter, ThreadHandle* handle) {
  ThreadSlot* slot = static_cast<ThreadSlot*>(std::malloc(sizeof(ThreadSlot)));
  if (slot == nullptr) return false;
  slot->routine = routine;
  slot->parameter = parameter;
  if (pthread_create(&slot->thread, nullptr, trampoline, slot) != 0) {
    std::free(slot);
    return false;
  }
  handle->value = reinterpret_cast<uintptr_t>(slot);
  return true;
}

// A thread's record is freed once it is joined; one whose join failed may
// still run, and keeps it.
bool wait_for_all_threads(const ThreadHandle* handles, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    ThreadSlot* slot = reinterpret_cast<ThreadSlot*>(handles[i].value);
    if (slot == nullptr || pthread_join(slot->thread, nullptr) != 0) {
      ok = false;
      continue;
    }
    std::free(slot);
  }
  return ok;
}

int usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

void output_lock_init() { pthread_mutex_init(&g_output_lock, nullptr); }
void output_lock_enter() { pthread_mutex_lock(&g_output_lock); }
void output_lock_leave() { pthread_mutex_unlock(&g_output_lock); }

void record_lock_init() { pthread_mutex_init(&g_record_lock, nullptr); }
void record_lock_enter() { pthread_mutex_lock(&g_record_lock); }
void record_lock_leave() { pthread_mutex_unlock(&g_record_lock); }

void* reserve_table_memory(size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  // Over-map by one huge page, then trim both ends to a 2 MiB boundary.
  const size_t mapped = bytes + kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
  const size_t head = start - reinterpret_cast<uintptr_t>(raw);
  if (head != 0) munmap(raw, head);
  if (mapped - head - bytes != 0) munmap(reinterpret_cast<void*>(start + bytes), mapped - head - bytes);
  // Advice only: without transparent huge pages the table still works, on small pages.
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void release_table_memory(void* start, size_t bytes) { munmap(start, bytes); }

void fail_writes_to_closed_pipes() { signal(SIGPIPE, SIG_IGN); }

void exit_process_now(int status) { _exit(status); }
