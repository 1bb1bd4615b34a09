// Host names for the list through fake resolvers: never the system's, so no query leaves.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "net/reverse_lookup.h"

namespace quorvex::net {
namespace {

std::uint32_t Address(const char* dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  return address.s_addr;
}

// Polls `done` until it holds or a generous bound passes; the tests assert on what happened,
// never on how long it took.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class TableResolver final : public THostNameResolver {
 public:
  std::optional<std::string> LookUp(std::uint32_t address) override {
    const std::lock_guard lock(mutex_);
    ++calls_[address];
    const auto it = names_.find(address);
    if (it == names_.end()) return std::nullopt;
    return it->second;
  }
  int Calls(std::uint32_t address) {
    const std::lock_guard lock(mutex_);
    return calls_[address];
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::string> names_ = {{Address("127.0.0.1"), "localhost"},
                                                 {Address("192.0.2.7"), "mail.example"}};
  std::map<std::uint32_t, int> calls_;
};

// Answers nothing until released, and counts how many lookups are inside it at once.
class SilentResolver final : public THostNameResolver {
 public:
  std::optional<std::string> LookUp(std::uint32_t) override {
    std::unique_lock lock(mutex_);
    ++inside_;
    mostInside_ = std::max(mostInside_, inside_);
    released_.wait(lock, [this] { return release_; });
    --inside_;
    return "late.example";
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }
  int Inside() {
    const std::lock_guard lock(mutex_);
    return inside_;
  }
  int MostInside() {
    const std::lock_guard lock(mutex_);
    return mostInside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  int inside_ = 0;
  int mostInside_ = 0;
};

TEST(ReverseLookupTest, AnswersArriveLaterAreCachedAndAnnounced) {
  const auto resolver = std::make_shared<TableResolver>();
  std::atomic<int> announced = 0;
  TReverseLookup lookup(resolver, {}, [&announced] { ++announced; });

  EXPECT_EQ(lookup.HostName("192.0.2.7"), "");  // asked, not yet known
  EXPECT_EQ(lookup.HostName("127.0.0.1"), "");
  EXPECT_EQ(lookup.HostName("198.51.100.1"), "");  // the resolver knows no name
  ASSERT_TRUE(Eventually([&] { return lookup.Pending() == 0; }));
  EXPECT_EQ(lookup.HostName("192.0.2.7"), "mail.example");
  EXPECT_EQ(lookup.HostName("127.0.0.1"), "localhost");
  EXPECT_EQ(lookup.HostName("198.51.100.1"), "");
  EXPECT_EQ(announced.load(), 3);

  // Asked again and again (every refresh), each address is looked up once.
  for (int i = 0; i < 5; ++i) lookup.HostName("192.0.2.7");
  EXPECT_EQ(resolver->Calls(Address("192.0.2.7")), 1);
  EXPECT_EQ(resolver->Calls(Address("198.51.100.1")), 1);

  // Texts that are not addresses are never handed to the resolver.
  for (const char* text : {"", "localhost", "192.0.2", "192.0.2.7 ", "1.2.3.256"}) {
    EXPECT_EQ(lookup.HostName(text), "") << text;
  }
  EXPECT_EQ(lookup.Pending(), 0u);
}

TEST(ReverseLookupTest, AResolverThatNeverAnswersNeitherBlocksTheCallerNorRunsUnbounded) {
  const auto resolver = std::make_shared<SilentResolver>();
  {
    TReverseLookupLimits limits;
    limits.MaxInFlight = 3;
    limits.TimeOut = std::chrono::milliseconds(200);
    TReverseLookup lookup(resolver, limits,
                          [] { ADD_FAILURE() << "nothing was answered in time"; });

    // A refresh of many rows asks for every address; each ask returns at once with no name.
    for (int round = 0; round < 3; ++round) {
      for (int host = 1; host <= 50; ++host) {
        EXPECT_EQ(lookup.HostName("198.51.100." + std::to_string(host)), "");
      }
    }
    ASSERT_TRUE(Eventually([&] { return resolver->Inside() == 3; }));

    // The three running lookups time out and count as having no name; the workers stay stuck
    // in the resolver, so the other addresses wait for them.
    ASSERT_TRUE(Eventually([&] { return lookup.Pending() == 47; }));
    EXPECT_EQ(lookup.HostName("198.51.100.1"), "");
    EXPECT_EQ(resolver->MostInside(), 3);
  }  // destroyed with three lookups still inside the resolver: it does not wait for them

  resolver->Release();
  ASSERT_TRUE(Eventually([&] { return resolver->Inside() == 0; }));
  EXPECT_EQ(resolver->MostInside(), 3);
}

}  // namespace
}  // namespace quorvex::net
