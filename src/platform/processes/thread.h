// Threads with more than the platform's default stack, and thread names.
#pragma once

#include <cstddef>
#include <functional>

namespace keyloom {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it
// to end. False when the thread could not be made (then nothing ran).
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

// Names the calling thread for debuggers and process lists; best effort.
void name_current_thread(const char* name);

}  // namespace keyloom
