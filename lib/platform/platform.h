// The few operating-system services the searchers need, behind one small
// interface: Windows threads and a critical section in the Windows build,
// POSIX threads and a mutex in the Linux build.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using ThreadExitCode = unsigned long;  // DWORD
#define THREAD_ROUTINE_CALL __stdcall
#else
using ThreadExitCode = uint32_t;
#define THREAD_ROUTINE_CALL
#endif

// A thread start routine: the form CreateThread takes.
using ThreadRoutine = ThreadExitCode(THREAD_ROUTINE_CALL*)(void* parameter);

struct ThreadHandle {
  uintptr_t value;  // a HANDLE, or the address of the thread's record
};

// Starts a thread that runs routine(parameter) at once, with the default
// stack size and attributes. Returns false when no thread could be made.
bool start_thread(ThreadRoutine routine, void* parameter, ThreadHandle* handle);

// Blocks, without a time-out, until every one of the threads has ended
// (at most 64 of them: one wait of Windows). Each handle is waited for once.
// Returns false when the wait itself failed.
bool wait_for_all_threads(const ThreadHandle* handles, int count);

// The processors this process may run on (its affinity mask: what taskset,
// a cgroup or Slurm's --cpus-per-task leave it), at least 1.
int usable_processor_count();

// The process-wide output lock: one critical section (or mutex), initialised
// once before first use and never deleted.
void output_lock_init();
void output_lock_enter();
void output_lock_leave();

// A second lock of the same kind, for the sampled-pairs record file
// (lib/search/sample_writer.h): its writes never wait for a line of the log.
void record_lock_init();
void record_lock_enter();
void record_lock_leave();

// Memory for the whole fingerprint table in one piece, aligned to 2 MiB and
// backed by huge pages where the system grants them (Linux: transparent huge
// pages through madvise; Windows: large pages, after enabling the lock-pages
// privilege where the user holds it). With 4 KiB pages nearly every random probe of a 1.5 GiB table
// also misses the TLB. Returns nullptr when no such memory can be had; the
// caller then takes ordinary heap blocks. The memory reads as zero but is
// not yet touched. Release it with release_table_memory(start, bytes).
void* reserve_table_memory(size_t bytes);
void release_table_memory(void* start, size_t bytes);

// A write to a pipe whose reader has gone then fails (EPIPE) instead of
// ending the process silently by SIGPIPE, so that the searcher can say why
// it stops. Windows has no such signal: there the write fails anyway.
void fail_writes_to_closed_pipes();

// Ends the process at once with `status`: no destructors, no atexit handlers,
// no other thread runs on. For failures where freeing shared memory is unsafe.
[[noreturn]] void exit_process_now(int status);
