// A window listener for the desktop tests: records what reaches the window, as short texts
// ("down 10,20", "drag 250,50", "moved 30,40", "message 7/4"), and paints itself in one colour.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/window.h"

namespace marvis::test {

class WindowRecorder : public platform::WindowListener {
 public:
  std::vector<std::string> events;
  std::vector<std::thread::id> message_threads;
  std::function<void(uint32_t)> on_message;
  uint32_t colour = 0xFF0000FF;
  // A real window system activates windows in its own time, so activation is recorded only
  // for the tests that look at it.
  bool record_activation = false;

  void OnMouseDown(platform::MouseButton, platform::ShiftState, platform::Point p) override {
    Add("down", p);
  }
  void OnMouseMove(platform::ShiftState shift, platform::Point p) override {
    Add(shift & platform::kLeftButton ? "drag" : "move", p);
  }
  void OnMouseUp(platform::MouseButton, platform::ShiftState, platform::Point p) override {
    Add("up", p);
  }
  void OnMoved(platform::Point p) override { Add("moved", p); }
  void OnActivation(bool active) override {
    if (record_activation) events.push_back(active ? "active" : "inactive");
  }
  void OnPaint(platform::PixelView target) override {
    for (int y = 0; y < target.height; ++y)
      std::fill(target.Row(y), target.Row(y) + target.width, colour);
  }
  // Answers ten times wparam, so a test sees that the answer came back from this handler.
  intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t) override {
    message_threads.push_back(std::this_thread::get_id());
    events.push_back("message " + std::to_string(id - 0x0400) + "/" + std::to_string(wparam));
    if (on_message) on_message(id);
    return static_cast<intptr_t>(wparam) * 10;
  }

  size_t Count(const std::string& event) const {
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }

 private:
  void Add(const char* what, platform::Point p) {
    events.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
};

}  // namespace marvis::test
