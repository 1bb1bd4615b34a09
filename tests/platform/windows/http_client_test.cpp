// The echo request's HTTP client over WinINet against loopback servers: the body of any status
// arrives whole, in bounded pieces, in order; a refused port and a server that never answers give
// nothing, and the sink stops a transfer.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "tests/platform/windows/loopback_sockets.h"

namespace quorvex {
namespace {

std::string Url(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/ip.php";
}

// The exact Content-Length and Connection: close tell the client where the body ends.
std::string Response(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class WindowsHttpClient : public ::testing::Test {
 protected:
  // Only the sink adds pieces, and it always asks for more, so a request that delivers nothing
  // leaves the vector empty.
  std::vector<std::string> Fetch(const std::string& url) {
    platform::HttpClient client("Mozilla/3.0");
    EXPECT_TRUE(client);
    std::vector<std::string> pieces;
    client.Get(url, [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    });
    return pieces;
  }

  // As a member it starts Windows Sockets before each test body and stops it after the test's
  // servers are gone.
  const testing::SocketLibrary library_;
};

TEST_F(WindowsHttpClient, BodyOfAnErrorStatusArrivesWholeInOrderedPieces) {
  std::string body;
  // Numbered lines give a body of at least 5000 bytes, for example 0\n to 9\n make the first 20
  // bytes, so at most 2048 bytes per piece means at least three pieces, and a piece out of order
  // would break the join.
  for (int i = 0; body.size() < 5000; ++i) body += std::to_string(i) + "\n";
  testing::OneShotHttpServer server(Response("404 Not Found", body));
  const std::vector<std::string> pieces = Fetch(Url(server.Port()));
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_LE(piece.size(), 2048u);
    joined += piece;
  }
  EXPECT_GT(pieces.size(), 1u);
  EXPECT_EQ(joined, body);
  const std::string request = server.Request();
  // rfind at position 0 checks that the request line opens the head.
  EXPECT_EQ(request.rfind("GET /ip.php HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("User-Agent: Mozilla/3.0\r\n"), std::string::npos) << request;
}

TEST_F(WindowsHttpClient, AnEmptyBodyGivesNoPiece) {
  testing::OneShotHttpServer server(Response("200 OK", ""));
  EXPECT_TRUE(Fetch(Url(server.Port())).empty());
}

TEST_F(WindowsHttpClient, ARefusedPortGivesNothing) {
  // Nothing listens on that port, so the connection is refused rather than left waiting.
  EXPECT_TRUE(Fetch(Url(testing::ClosedPort())).empty());
}

TEST_F(WindowsHttpClient, ASilentServerGivesNothing) {
  // Accepts and never answers: the request's time limit ends the wait.
  testing::OneShotHttpServer silent("", true);
  EXPECT_TRUE(Fetch(Url(silent.Port())).empty());
  // The request still arrived, so the empty result comes from the unanswered wait, not from a
  // failed connection.
  EXPECT_NE(silent.Request().find("GET /ip.php"), std::string::npos);
}

TEST_F(WindowsHttpClient, TheSinkStopsTheTransferAndItsExceptionComesThrough) {
  const std::string body(20000, 'x');
  {
    testing::OneShotHttpServer server(Response("200 OK", body));
    platform::HttpClient client("Mozilla/3.0");
    int calls = 0;
    // The sink returns true on its first call and false on its second, so a 20000-byte body in
    // pieces of at most 2048 bytes ends after exactly two calls.
    client.Get(Url(server.Port()), [&](std::string_view) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
  }
  testing::OneShotHttpServer server(Response("200 OK", body));
  platform::HttpClient client("Mozilla/3.0");
  // An exception thrown by the sink leaves Get rather than being absorbed.
  EXPECT_THROW(client.Get(Url(server.Port()),
                          [](std::string_view) -> bool { throw std::runtime_error("full"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace quorvex
