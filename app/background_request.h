// One blocking request run off the window's thread, at most one at a time. Its answer is handed
// back through a poster that runs a function on the window's thread, so whoever receives it never
// needs a lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quorvex::app {

class TBackgroundRequest {
 public:
  using TFetch = std::function<std::string()>;
  // Runs the function on the window's thread later; callable from any thread.
  using TPost = std::function<void(std::function<void()>)>;
  using TDone = std::function<void(const std::string& answer)>;

  TBackgroundRequest(TFetch fetch, TPost post);
  // Waits for a request still under way (bounded by the fetch's own time-outs); its answer is
  // dropped.
  ~TBackgroundRequest();
  TBackgroundRequest(const TBackgroundRequest&) = delete;
  TBackgroundRequest& operator=(const TBackgroundRequest&) = delete;

  // Starts the fetch unless one is under way; `done` then runs on the window's thread with its
  // answer (empty when the fetch failed). False when no request was started.
  bool Start(TDone done);
  bool Running() const noexcept { return running_.load(); }

 private:
  TFetch fetch_;
  TPost post_;
  std::atomic<bool> running_{false};
  // Expires with this object: a posted answer that arrives later finds it gone and is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::thread worker_;
};

}  // namespace quorvex::app
