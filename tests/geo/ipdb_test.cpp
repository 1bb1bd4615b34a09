// The IPDB import on small files built here: the IPv4 part of the trie, the texts of the first
// language, merging, and malformed files.
#include "geo/ipdb.h"

#include "tests/geo/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::geo {
namespace {

constexpr std::uint32_t kPrefixNodes = 96;  // ::ffff:0:0/96 is 80 zero bits, 16 one bits

// Builds an IPDB file: the 96-node path to the IPv4 root, then the IPv4 nodes the test adds.
class IpdbBuilder {
 public:
  // `v4_children` are the children of the IPv4 nodes in order (the first is the IPv4 root);
  // a child is Node(i) for IPv4 node i, Leaf(j) for record j, or kEmpty.
  struct Child {
    enum Kind { kNode, kLeaf, kEmpty } kind;
    std::uint32_t index;
  };
  static Child Node(std::uint32_t i) { return {Child::kNode, i}; }
  static Child Leaf(std::uint32_t j) { return {Child::kLeaf, j}; }
  static constexpr Child kEmpty{Child::kEmpty, 0};

  std::string Build(const std::vector<std::pair<Child, Child>>& v4_children,
                    const std::vector<std::string>& records, const std::string& extra_header = "",
                    std::string fields = "") {
    const auto node_count = static_cast<std::uint32_t>(kPrefixNodes + v4_children.size());
    std::vector<std::uint32_t> record_at;
    // The child value node_count itself means "no data", so no record may sit at offset 0.
    std::string data(2, '\0');
    for (const std::string& record : records) {
      record_at.push_back(static_cast<std::uint32_t>(data.size()));
      data += static_cast<char>(record.size() >> 8);
      data += static_cast<char>(record.size() & 0xFF);
      data += record;
    }
    const auto value = [&](const Child& c) -> std::uint32_t {
      if (c.kind == Child::kNode) return kPrefixNodes + c.index;
      if (c.kind == Child::kLeaf) return node_count + record_at[c.index];
      return node_count;
    };
    std::string nodes;
    const auto put = [&](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) nodes += static_cast<char>(v >> shift);
    };
    for (std::uint32_t i = 0; i < kPrefixNodes; ++i) {
      const std::uint32_t next = i + 1;  // node 96 is the IPv4 root
      if (i < 80) {
        put(next);
        put(node_count);
      } else {
        put(node_count);
        put(next);
      }
    }
    for (const auto& [left, right] : v4_children) {
      put(value(left));
      put(value(right));
    }
    if (fields.empty()) {
      fields = R"(["country_name","region_name","city_name","district_name","owner_domain",)"
               R"("isp_domain","country_code"])";
    }
    const std::string header = R"({"build":1,"ip_version":3,"languages":{"EN":7,"CN":0},)"
                               R"("fields":)" +
                               fields + R"(,"node_count":)" + std::to_string(node_count) +
                               extra_header + "}";
    std::string file;
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(header.size() >> shift);
    return file + header + nodes + data;
  }
};

using B = IpdbBuilder;

// Fields per language: country, region, city, district, owner, isp, code; CN then EN.
std::string Record(const std::string& cn, const std::string& en = "x\tx\tx\tx\tx\tx\tx") {
  return cn + "\t" + en;
}

TEST(Ipdb, ReadsTheIpv4RangesInTheFirstLanguage) {
  // 0.0.0.0/1 -> record 0; 128.0.0.0/2 -> record 1; 192.0.0.0/2 -> record 2.
  const std::string file = B().Build(
      {{B::Leaf(0), B::Node(1)}, {B::Leaf(1), B::Leaf(2)}},
      {Record("中国\t江苏\t南京\t玄武区\t\t电信\tCN"), Record("美国\t\t\t\tGoogle\tAS15169\tUS"),
       Record("纯真网络\t\t\t\t\t2026年09月16日IP数据\t")});
  const std::vector<LocationRange> expected = {
      {0x00000000, 0x7FFFFFFF, "中国江苏南京玄武区", "电信"},
      {0x80000000, 0xBFFFFFFF, "美国", "AS15169/Google"},
      {0xC0000000, 0xFFFFFFFF, "纯真网络", "2026年09月16日IP数据"},
  };
  EXPECT_EQ(ReadIpdbRanges(file), expected);
  // The same with the IPv4 root named in the header.
  EXPECT_EQ(ReadIpdbRanges(B().Build({{B::Leaf(0), B::Node(1)}, {B::Leaf(1), B::Leaf(2)}},
                                     {Record("中国\t江苏\t南京\t玄武区\t\t电信\tCN"),
                                      Record("美国\t\t\t\tGoogle\tAS15169\tUS"),
                                      Record("纯真网络\t\t\t\t\t2026年09月16日IP数据\t")},
                                     R"(,"v4node":96)")),
            expected);
}

TEST(Ipdb, MergesNeighboursWithTheSameTextsAndKeepsEmptyOnes) {
  // 0/2 and 64/2 share texts through different records; 128/2 has no data; 192/2 none either.
  const std::string file =
      B().Build({{B::Node(1), B::Node(2)}, {B::Leaf(0), B::Leaf(1)}, {B::kEmpty, B::Leaf(2)}},
                {Record("A\t\t\t\t\tB\t"), Record("A\t\t\t\t\tB\t"), Record("\t\t\t\t\t\t")});
  const std::vector<LocationRange> expected = {{0x00000000, 0x7FFFFFFF, "A", "B"},
                                               {0x80000000, 0xFFFFFFFF, "", ""}};
  EXPECT_EQ(ReadIpdbRanges(file), expected);
}

TEST(Ipdb, AreaIsWhicheverOfIspAndOwnerIsThere) {
  const std::string file = B().Build({{B::Leaf(0), B::Leaf(1)}},
                                     {Record("c\t\t\t\towner\t\t"), Record("d\t\t\t\t\tisp\t")});
  const std::vector<LocationRange> expected = {{0, 0x7FFFFFFF, "c", "owner"},
                                               {0x80000000, 0xFFFFFFFF, "d", "isp"}};
  EXPECT_EQ(ReadIpdbRanges(file), expected);
}

struct MalformedCase {
  const char* name;
  std::string file;
  const char* message;
  // Shown in test listings instead of the bytes of the case.
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class IpdbMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(IpdbMalformedTest, IsRefused) {
  try {
    ReadIpdbRanges(GetParam().file);
    ADD_FAILURE() << "accepted";
  } catch (const IpdbError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

std::string Valid() {
  return B().Build({{B::Leaf(0), B::Leaf(0)}}, {Record("a\t\t\t\t\t\t")});
}

std::string WithHeader(const std::string& header) {
  std::string file;
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(header.size() >> shift);
  return file + header;
}

INSTANTIATE_TEST_SUITE_P(
    Files, IpdbMalformedTest,
    ::testing::Values(
        MalformedCase{"Tiny", "ab", "shorter than its header length"},
        MalformedCase{"HeaderPastEnd", std::string("\0\0\1\0{}", 6), "header runs past the end"},
        MalformedCase{"NotJson", WithHeader("{\"node_count\":"), "IPDB header: JSON"},
        MalformedCase{"NotAnObject", WithHeader("[1]"), "not a JSON object"},
        // RFC 8259 allows no leading zeros; a hand-written reader once took 01 for 1.
        MalformedCase{"LeadingZero",
                      WithHeader(R"({"node_count":01,"fields":["a"],"languages":{"CN":0}})"),
                      "IPDB header: JSON"},
        MalformedCase{"TrailingGarbage",
                      WithHeader(R"({"node_count":1,"fields":["a"],"languages":{"CN":0}} x)"),
                      "IPDB header: JSON"},
        MalformedCase{"NegativeNodeCount",
                      WithHeader(R"({"node_count":-1,"fields":["a"],"languages":{"CN":0}})"),
                      "'node_count'"},
        MalformedCase{
            "NodeCountAbove32Bits",
            WithHeader(R"({"node_count":4294967296,"fields":["a"],"languages":{"CN":0}})"),
            "'node_count'"},
        MalformedCase{"HeaderOneByteTooLong", WithHeader(std::string(64 * 1024 + 1, ' ')),
                      "longer than 65536"},
        // At the bound the header is read: deep nesting is a JSON matter, not a crash.
        MalformedCase{"DeepNestingAtTheBound",
                      WithHeader(std::string(32 * 1024, '[') + std::string(32 * 1024, ']')),
                      "not a JSON object"},
        MalformedCase{"NoNodeCount", WithHeader(R"({"fields":["a"],"languages":{"CN":0}})"),
                      "'node_count'"},
        MalformedCase{"FractionalNodeCount",
                      WithHeader(R"({"node_count":1.5,"fields":["a"],"languages":{"CN":0}})"),
                      "'node_count'"},
        MalformedCase{
            "TrieLongerThanFile",
            WithHeader(R"({"node_count":4000000000,"fields":["a"],"languages":{"CN":0}})"),
            "shorter than its trie"},
        MalformedCase{"LeafPastEnd", Valid().substr(0, Valid().size() - 4), "runs past the end"},
        MalformedCase{"SharedNode",
                      B().Build({{B::Node(1), B::Node(1)}, {B::Leaf(0), B::Leaf(0)}},
                                {Record("a\t\t\t\t\t\t")}),
                      "twice"},
        MalformedCase{"Loop", B().Build({{B::Node(0), B::Leaf(0)}}, {Record("a\t\t\t\t\t\t")}),
                      "twice"},
        MalformedCase{"TooDeep",
                      B().Build(
                          [] {
                            std::vector<std::pair<B::Child, B::Child>> chain;
                            for (std::uint32_t i = 0; i < 33; ++i)
                              chain.push_back({B::Node(i + 1), B::kEmpty});
                            chain.push_back({B::kEmpty, B::kEmpty});
                            return chain;
                          }(),
                          {}),
                      "deeper than 32"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvex::geo
