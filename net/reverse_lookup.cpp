#include "net/reverse_lookup.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dotted_address.h"
#include "platform/host_name_lookup.h"

namespace quorvex::net {
namespace {

using Clock = std::chrono::steady_clock;

class SystemResolver final : public THostNameResolver {
 public:
  std::optional<std::string> LookUp(std::uint32_t address) override {
    return platform::LookUpHostName(address);
  }
};

// Dotted text as the rows hold it, in network byte order; nothing for any other text.
std::optional<std::uint32_t> ParseDotted(const std::string& dotted) {
  const std::optional<std::uint32_t> value = platform::ParseDottedText(dotted);
  if (!value) return std::nullopt;
  return platform::ToNetworkOrder(*value);
}

}  // namespace

std::shared_ptr<THostNameResolver> SystemHostNameResolver() {
  return std::make_shared<SystemResolver>();
}

// Everything the workers touch; they hold it by shared_ptr, so a worker still blocked in the
// resolver when the TReverseLookup goes away finds it alive when it returns.
struct TReverseLookup::Shared {
  enum class State { Queued, Running, Done };
  struct Entry {
    State Status = State::Queued;
    Clock::time_point Started{};
    std::string Name;
  };

  std::shared_ptr<THostNameResolver> Resolver;
  TReverseLookupLimits Limits;
  std::function<void()> OnAnswer;

  mutable std::mutex Mutex;
  std::condition_variable Wake;
  bool Stopping = false;
  std::unordered_map<std::uint32_t, Entry> Entries;
  std::deque<std::uint32_t> Queue;

  // A running lookup past its time-out counts as answered with no name; the worker's late answer
  // is then dropped.
  void ExpireLocked(Entry& entry, Clock::time_point now) const {
    if (entry.Status == State::Running && now - entry.Started > Limits.TimeOut) {
      entry.Status = State::Done;
      entry.Name.clear();
    }
  }

  void Work() {
    std::unique_lock lock(Mutex);
    for (;;) {
      Wake.wait(lock, [this] { return Stopping || !Queue.empty(); });
      if (Stopping) return;
      const std::uint32_t address = Queue.front();
      Queue.pop_front();
      const auto entry = Entries.find(address);
      if (entry == Entries.end() || entry->second.Status != State::Queued) continue;
      entry->second.Status = State::Running;
      const Clock::time_point started = Clock::now();
      entry->second.Started = started;
      lock.unlock();
      std::optional<std::string> name;
      try {
        name = Resolver->LookUp(address);
      } catch (...) {
        name.reset();
      }
      lock.lock();
      if (Stopping) return;
      // The entry may have timed out, or the cache may have started over since.
      const auto now = Entries.find(address);
      if (now == Entries.end() || now->second.Status != State::Running ||
          now->second.Started != started) {
        continue;
      }
      ExpireLocked(now->second, Clock::now());
      if (now->second.Status == State::Done) continue;
      now->second.Status = State::Done;
      now->second.Name = name.value_or(std::string());
      if (OnAnswer) {
        lock.unlock();
        OnAnswer();
        lock.lock();
      }
    }
  }
};

TReverseLookup::TReverseLookup(std::shared_ptr<THostNameResolver> resolver,
                               TReverseLookupLimits limits, std::function<void()> onAnswer)
    : shared_(std::make_shared<Shared>()) {
  shared_->Resolver = std::move(resolver);
  shared_->Limits = limits;
  shared_->OnAnswer = std::move(onAnswer);
  for (std::size_t i = 0; i < std::max<std::size_t>(limits.MaxInFlight, 1); ++i) {
    std::thread([shared = shared_] { shared->Work(); }).detach();
  }
}

TReverseLookup::~TReverseLookup() {
  {
    const std::lock_guard lock(shared_->Mutex);
    shared_->Stopping = true;
  }
  shared_->Wake.notify_all();
}

std::string TReverseLookup::HostName(const std::string& dotted) {
  const std::optional<std::uint32_t> address = ParseDotted(dotted);
  if (!address) return {};
  std::unique_lock lock(shared_->Mutex);
  const auto known = shared_->Entries.find(*address);
  if (known != shared_->Entries.end()) {
    shared_->ExpireLocked(known->second, Clock::now());
    return known->second.Status == Shared::State::Done ? known->second.Name : std::string();
  }
  if (shared_->Queue.size() >= shared_->Limits.MaxQueued) return {};  // asked again later
  if (shared_->Entries.size() >= shared_->Limits.MaxCached) {
    // Start over, but keep what is queued or running so that no worker loses its entry.
    std::erase_if(shared_->Entries,
                  [](const auto& entry) { return entry.second.Status == Shared::State::Done; });
  }
  shared_->Entries.emplace(*address, Shared::Entry{});
  shared_->Queue.push_back(*address);
  lock.unlock();
  shared_->Wake.notify_one();
  return {};
}

std::size_t TReverseLookup::Pending() const {
  const std::lock_guard lock(shared_->Mutex);
  std::size_t pending = 0;
  const Clock::time_point now = Clock::now();
  for (auto& [address, entry] : shared_->Entries) {
    shared_->ExpireLocked(entry, now);
    if (entry.Status != Shared::State::Done) ++pending;
  }
  return pending;
}

}  // namespace quorvex::net
