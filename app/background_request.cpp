// TBackgroundRequest: a worker thread per request, joined before the next one starts.
#include "app/background_request.h"

#include <utility>

namespace quorvex::app {

TBackgroundRequest::TBackgroundRequest(TFetch fetch, TPost post)
    : fetch_(std::move(fetch)), post_(std::move(post)) {}

TBackgroundRequest::~TBackgroundRequest() {
  if (worker_.joinable()) worker_.join();
}

bool TBackgroundRequest::Start(TDone done) {
  if (running_.load()) return false;
  // The previous worker has handed its answer over; only its return is left to wait for.
  if (worker_.joinable()) worker_.join();
  running_.store(true);
  std::weak_ptr<int> alive = alive_;
  worker_ = std::thread([this, alive, done = std::move(done)]() mutable {
    std::string answer;
    try {
      answer = fetch_();
    } catch (...) {
      answer.clear();  // a failed request has no answer, like an unreachable service
    }
    // Cleared before the answer is posted, so the receiver may start the next request at once.
    running_.store(false);
    try {
      post_([alive, done = std::move(done), answer = std::move(answer)] {
        if (alive.lock()) done(answer);
      });
    } catch (...) {
      // Posting failed (memory): the answer is lost, the next refresh asks again.
    }
  });
  return true;
}

}  // namespace quorvex::app
