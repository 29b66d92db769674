/*
 * Runs a callable on a pthread with a chosen stack size. The thread borrows the caller's function
 * by pointer, which works because the caller stays in pthread_join until the work has ended.
 */
#include <pthread.h>

#include "platform/processes/thread.h"

namespace keyloom {
namespace {

void* thread_main(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // Sizes below the system's minimum are refused here, before any work has run.
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
    pthread_attr_destroy(&attr);
    return false;
  }
  pthread_t thread;
  const int created =
      pthread_create(&thread, &attr, &thread_main, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (created != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

void name_current_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace keyloom
