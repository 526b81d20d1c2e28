// Preloaded into the self-test by held_thread.sh. Holds the engine's
// statistics thread at the point where it tells the engine that it is ending
// until the process has begun to exit, then lets it go on: the moment a busy
// machine reaches only now and then. The point is an offset into one build of
// the engine, which held_thread.sh checks before it runs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const long k_ending_call_return = 0x23e75c;
static atomic_int exiting;

static void exit_begins(void) { atomic_store(&exiting, 1); }

static int returns_to_ending_call(void* address) {
  Dl_info info;
  return dladdr(address, &info) && info.dli_fname && strstr(info.dli_fname, "libEngine12.so") &&
         (char*)address - (char*)info.dli_fbase == k_ending_call_return;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static int (*next)(pthread_mutex_t*);
  if (!next) next = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_lock");
  if (returns_to_ending_call(__builtin_return_address(0))) {
    static atomic_int registered;
    // Registered last, so it runs first at exit, before the engine's own handlers.
    if (!atomic_exchange(&registered, 1)) atexit(exit_begins);
    for (int waited = 0; waited < 3000 && !atomic_load(&exiting); ++waited) usleep(1000);
    // Into the engine's own exit handlers.
    usleep(3000);
  }
  return next(mutex);
}
