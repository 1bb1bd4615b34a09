// The HTTP fetch against servers on 127.0.0.1 that the tests run themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "loopback_http_server.h"
#include "net/http_limits.h"
#include "net/net_helper_funcs.h"

namespace quorvex::net {
namespace {

using test::HttpResponse;
using test::LoopbackHttpServer;

// Proxy variables of the environment would send the loopback requests elsewhere: each test
// starts without them and gets the caller's back at the end.
class HttpFetchTest : public ::testing::Test {
 protected:
  // Both spellings of each name are cleared, since either could be read. no_proxy is cleared too,
  // so a caller's exclusion list cannot change which requests reach a test's own proxy.
  static constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                    "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                                    "no_proxy",    "NO_PROXY"};
  void SetUp() override {
    for (const char* name : kProxyVariables) {
      // Only variables that were set are saved, so TearDown brings back exactly the caller's
      // values and leaves the unset ones unset.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Everything is cleared first, so a proxy that a test set itself (as the proxy tests do with
    // http_proxy) does not outlive the test when the caller had none.
    for (const char* name : kProxyVariables) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Keyed by variable name; empty when the caller set no proxy variable.
  std::map<std::string, std::string> saved_;
};

// Counting numbers make each stretch of the text differ, so a dropped or misplaced piece changes
// the result. Size 5 builds "0,1,2," and then cuts it to "0,1,2".
std::string Pattern(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ",";
  text.resize(size);
  return text;
}

TEST_F(HttpFetchTest, DeliversTheBodyAsReceived) {
  struct Case {
    const char* what;
    std::string response;
    std::string expected;
  };
  // This is 40000 bytes past kMaxHttpBodyBytes; its case expects only the first kMaxHttpBodyBytes
  // bytes back.
  const std::string cut = Pattern(kMaxHttpBodyBytes + 40000);
  // The body comes back as received: not trimmed, whatever the status, chunks joined, a short body
  // kept as far as it came, empty text when there is no head, and cut at the bound.
  const std::vector<Case> cases = {
      {"an address", HttpResponse("200 OK", "198.51.100.7"), "198.51.100.7"},
      {"a trailing line break", HttpResponse("200 OK", "198.51.100.7\r\n"), "198.51.100.7\r\n"},
      {"blanks around", HttpResponse("200 OK", "  198.51.100.7 \n"), "  198.51.100.7 \n"},
      {"a body in many pieces", HttpResponse("200 OK", Pattern(20000)), Pattern(20000)},
      {"an error status", HttpResponse("404 Not Found", "<h1>no such page</h1>"),
       "<h1>no such page</h1>"},
      {"a server error", HttpResponse("503 Service Unavailable", "later"), "later"},
      {"an empty body", HttpResponse("200 OK", ""), ""},
      {"code page 936", HttpResponse("200 OK", "\xC4\xE3\xBA\xC3 1.2.3.4"), "你好 1.2.3.4"},
      {"a chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "4\r\n10.0\r\n5\r\n.0.1\n\r\n0\r\n\r\n",
       "10.0.0.1\n"},
      {"a body cut short by the server",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n192.0.2.", "192.0.2."},
      {"no head at all", "garbage", ""},
      {"exactly the bound", HttpResponse("200 OK", Pattern(kMaxHttpBodyBytes)),
       Pattern(kMaxHttpBodyBytes)},
      {"past the bound", HttpResponse("200 OK", cut), cut.substr(0, kMaxHttpBodyBytes)},
  };
  for (const Case& c : cases) {
    // A fresh server is made for each case, and its destructor stops its thread before the next
    // case starts.
    LoopbackHttpServer server(c.response);
    const std::string body = HttpGetString(server.Url("/ip.php"));
    // Compared without printing: some of the bodies are tens of kilobytes long.
    EXPECT_TRUE(body == c.expected)
        << c.what << ": " << body.size() << " bytes, " << c.expected.size()
        << " expected, starting \"" << body.substr(0, 40) << "\"";
  }
}

TEST_F(HttpFetchTest, SendsAPlainGetWithTheUserAgent) {
  LoopbackHttpServer server(HttpResponse("200 OK", "x"));
  // The query string must travel in the request path unchanged.
  ASSERT_EQ(HttpGetString(server.Url("/ip.php?q=1")), "x");
  const auto heads = server.RequestHeads();
  ASSERT_EQ(heads.size(), 1u);
  // rfind with position 0 tests for a prefix: it returns 0 only when the head begins with this
  // request line.
  EXPECT_EQ(heads[0].rfind("GET /ip.php?q=1 HTTP/1.1\r\n", 0), 0u) << heads[0];
  // The surrounding line breaks make this match a whole header line, not a piece of another
  // header.
  EXPECT_NE(heads[0].find("\r\nUser-Agent: Mozilla/3.0\r\n"), std::string::npos) << heads[0];
}

TEST_F(HttpFetchTest, NoAnswerGivesEmptyText) {
  // The port is bound but not listening, so the connection is refused at once rather than timing
  // out.
  test::RefusingPort refusing;
  EXPECT_EQ(HttpGetString("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/ip.php"), "");
  // A malformed URL and an empty one give empty text, like an unreachable server.
  EXPECT_EQ(HttpGetString("not a url"), "");
  EXPECT_EQ(HttpGetString(""), "");
}

TEST_F(HttpFetchTest, ASilentServerIsGivenUpOn) {
  // std::nullopt makes the server read the request and then keep silent until it is destroyed.
  LoopbackHttpServer silent(std::nullopt);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetString(silent.Url("/ip.php")), "");
  // Recorded, not asserted: the wait is the client's request time-out.
  RecordProperty("silent_server_wait_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count()));
  // Exactly one head shows the request did arrive, so the empty text comes from the silence, not
  // from a failed connection.
  EXPECT_EQ(silent.RequestHeads().size(), 1u);
}

TEST_F(HttpFetchTest, TheStreamIsWrittenFromItsStartWithoutBeingCleared) {
  LoopbackHttpServer server(HttpResponse("200 OK", "abc"));
  TMemoryStream stream;
  // After writing ten bytes the position is 10; the fetch must still write from position 0.
  stream.Write("0123456789", 10);
  HttpGetToStream(server.Url("/"), stream);
  // The body overwrites only the first three bytes, so the tail "3456789" stays, and the position
  // ends just after the body.
  EXPECT_EQ(stream.Bytes(), "abc3456789");
  EXPECT_EQ(stream.Position(), 3u);

  test::RefusingPort refusing;
  // A failed fetch leaves the stream's bytes as they were.
  HttpGetToStream("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", stream);
  EXPECT_EQ(stream.Bytes(), "abc3456789");
}

TEST(TMemoryStream, OverwritesAtThePositionThenGrows) {
  TMemoryStream stream;
  stream.Write("hello", 5);
  // From position 3, "pful!" overwrites "lo" and then extends the stream to 8 bytes.
  stream.Seek(3);
  stream.Write("pful!", 5);
  EXPECT_EQ(stream.Bytes(), "helpful!");
  EXPECT_EQ(stream.Position(), 8u);
  // Writing at position 10 when the size is 8 fills the gap with two zero bytes, making 11 bytes
  // in all.
  stream.Seek(10);
  stream.Write("x", 1);
  EXPECT_EQ(stream.Bytes(), std::string("helpful!\0\0x", 11));
  // A zero-length write with a null pointer leaves the size alone.
  stream.Write(nullptr, 0);
  EXPECT_EQ(stream.Size(), 11u);
}

TEST_F(HttpFetchTest, ThePublicAddressComesFromTheEchoHostThroughTheUsersProxy) {
  // The server plays the user's proxy: the request it sees names the echo service's URL.
  LoopbackHttpServer proxy(HttpResponse("200 OK", "203.0.113.9\n"));
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  // A .invalid name cannot resolve, so only the proxy can have supplied this answer, trailing line
  // break included.
  EXPECT_EQ(GetExternalIpAddressFrom("echo.quorvex.invalid"), "203.0.113.9\n");
  const auto heads = proxy.RequestHeads();
  ASSERT_EQ(heads.size(), 1u);
  // Through a proxy, the request line carries the absolute URL, which shows the host and path the
  // client asked for.
  EXPECT_EQ(heads[0].rfind("GET http://echo.quorvex.invalid/ip.php HTTP/1.1\r\n", 0), 0u)
      << heads[0];
}

// Without a configured host nothing leaves the program: the proxy, which every request of this
// process would reach, sees none.
TEST_F(HttpFetchTest, NoEchoHostMakesNoRequest) {
  LoopbackHttpServer proxy(HttpResponse("200 OK", "203.0.113.9\n"));
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  // An empty host gives empty text without making any request.
  EXPECT_EQ(GetExternalIpAddressFrom(""), "");
  // GetExternalIpAddress is checked only when the built-in AddressEchoHost is empty; with a
  // configured host it would make a real request.
  if (std::string(AddressEchoHost).empty()) {
    EXPECT_EQ(GetExternalIpAddress(), "");
  }
  // Neither call reached the proxy.
  EXPECT_TRUE(proxy.RequestHeads().empty());
}

}  // namespace
}  // namespace quorvex::net
