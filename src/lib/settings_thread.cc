#include "lib/settings_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace keyloom::lib {
namespace {

struct Job {
  const SettingsBuilder* build;
  std::optional<Result<shell::ShellSettings>> result;
};

void* settings_thread_main(void* data) {
  auto* job = static_cast<Job*>(data);
  job->result.emplace((*job->build)());
  return nullptr;
}

[[noreturn]] void cannot_create_thread() {
  std::fputs("unable to create thread with 8MiB stack\n", stderr);
  std::abort();
}

}  // namespace

Result<shell::ShellSettings> build_on_settings_thread(const SettingsBuilder& build) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) cannot_create_thread();
  if (pthread_attr_setstacksize(&attr, kSettingsThreadStack) != 0) cannot_create_thread();
  Job job{&build, std::nullopt};
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, &settings_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) cannot_create_thread();
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace keyloom::lib
