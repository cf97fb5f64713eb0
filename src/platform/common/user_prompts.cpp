/*
 * Keeps the installed prompter in an atomic pointer, so any thread may read it while another
 * installs.
 */
#include "platform/common/user_prompts.h"

#include <atomic>

namespace marvis::platform {
namespace {

std::atomic<UserPrompts*> g_prompts{nullptr};

}  // namespace

UserPrompts* UserPrompts::Installed() {
  return g_prompts.load();
}

void UserPrompts::Install(UserPrompts* prompts) {
  g_prompts = prompts;
}

}  // namespace marvis::platform
