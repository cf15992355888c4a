#include "spawn_thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace {

void* trampoline(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

Result<pthread_t> start(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  auto* heap_body = new std::function<void()>(std::move(body));
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, heap_body);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_body;
    return Error{std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")"};
  }
  return thread;
}

}  // namespace

Result<Spawned> spawn_detached(std::size_t stack_bytes, std::function<void()> body) {
  auto thread = start(stack_bytes, std::move(body));
  if (!thread) return Error{thread.error()};
  pthread_detach(*thread);
  return Spawned{};
}

Result<Spawned> run_on_thread(std::size_t stack_bytes, std::function<void()> body) {
  auto thread = start(stack_bytes, std::move(body));
  if (!thread) return Error{thread.error()};
  pthread_join(*thread, nullptr);
  return Spawned{};
}
