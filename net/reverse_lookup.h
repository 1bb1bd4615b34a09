// Host names of remote addresses for the list, looked up off the caller's thread: answers are
// cached per address, at most a few lookups run at once, and a lookup that takes longer than the
// time-out counts as having no name. Asking never waits; the caller shows what is known and is
// told when more is.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvex::net {

// The blocking lookup underneath (the platform's, or a fake in tests). Called on worker threads.
class THostNameResolver {
 public:
  virtual ~THostNameResolver() = default;
  // `address` in network byte order.
  virtual std::optional<std::string> LookUp(std::uint32_t address) = 0;
};

// The system's name services.
std::shared_ptr<THostNameResolver> SystemHostNameResolver();

struct TReverseLookupLimits {
  std::size_t MaxInFlight = 4;    // worker threads, so lookups running at once
  std::size_t MaxQueued = 1024;   // addresses waiting for a worker; more are asked again later
  std::size_t MaxCached = 16384;  // answers kept; the cache starts over when full
  std::chrono::milliseconds TimeOut{3000};
};

class TReverseLookup {
 public:
  // `onAnswer` runs on a worker thread after an answer entered the cache; it must only hand the
  // news to the caller's thread.
  TReverseLookup(std::shared_ptr<THostNameResolver> resolver, TReverseLookupLimits limits,
                 std::function<void()> onAnswer);
  // Returns at once: lookups still running finish on their own and are discarded.
  ~TReverseLookup();
  TReverseLookup(const TReverseLookup&) = delete;
  TReverseLookup& operator=(const TReverseLookup&) = delete;

  // The host name of a dotted IPv4 address: the name when known, empty while it is looked up and
  // when there is none (no name, failure, time-out, not an address). Queues a lookup for an
  // address not asked before.
  std::string HostName(const std::string& dotted);

  // Lookups queued or running that have not timed out.
  std::size_t Pending() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvex::net
