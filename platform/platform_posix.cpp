#include "platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace {

pthread_mutex_t g_output_lock;

// A pthread start routine returns void*; the trampoline adapts the
// CreateThread form. Threads are few and made once at set-up, so their
// routine, parameter and pthread_t live in a fixed table instead of the heap.
constexpr int kMaxThreads = 64;
struct ThreadSlot {
  ThreadRoutine routine;
  void* parameter;
  pthread_t thread;
};
ThreadSlot g_slots[kMaxThreads];
std::atomic<int> g_used_slots{0};

void* trampoline(void* slot_address) {
  ThreadSlot* slot = static_cast<ThreadSlot*>(slot_address);
  slot->routine(slot->parameter);
  return nullptr;
}

}  // namespace

bool start_thread(ThreadRoutine routine, void* parameter, ThreadHandle* handle) {
  int index = g_used_slots.fetch_add(1);
  if (index >= kMaxThreads) return false;
  ThreadSlot* slot = &g_slots[index];
  slot->routine = routine;
  slot->parameter = parameter;
  if (pthread_create(&slot->thread, nullptr, trampoline, slot) != 0) return false;
  handle->value = static_cast<uintptr_t>(index);
  return true;
}

bool wait_for_all_threads(const ThreadHandle* handles, int count) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    if (handles[i].value >= kMaxThreads || pthread_join(g_slots[handles[i].value].thread, nullptr) != 0) ok = false;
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
