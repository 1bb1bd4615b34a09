// The IPDB reader. Layout: [u32 BE header length][JSON header][node_count nodes of 8 bytes: two
// u32 BE children, bit 0 left][data]. A child below node_count is a node; node_count itself is
// "no data"; a larger value v is a leaf whose record sits at (v - node_count) + node_count * 8
// from the start of the node area: u16 BE length, then the tab-separated fields of every language;
// "languages" maps each language to the position of its first field.
// IPv4 lives under ::ffff:0:0/96: 80 zero bits and 16 one bits from the root, unless the header
// names that node ("v4node").
//
// The JSON header is read with nlohmann-json, a parser kept for untrusted input.
//
// The file comes from outside: every offset is checked by subtraction against the size, and each
// node may be met once in the IPv4 walk (a tree), so a trie that loops or shares nodes cannot
// make the walk run long.
#include "geo/ipdb.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace quorvex::geo {
namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

struct Header {
  std::uint32_t node_count = 0;
  std::int64_t v4node = -1;
  std::size_t field_count = 0;
  std::size_t language_offset = 0;
  // Position of each wanted field among the language's fields, or -1.
  int country_name = -1, region_name = -1, city_name = -1, district_name = -1;
  int isp_domain = -1, owner_domain = -1;
};

// The JSON header of the IPDB files in use is a few hundred bytes; anything near this bound is
// not such a header.
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

std::uint32_t WholeNumber(const nlohmann::json* value, const char* name) {
  if (value == nullptr || !value->is_number_unsigned() ||
      value->get<std::uint64_t>() > UINT32_MAX) {
    throw IpdbError(std::string("IPDB header: '") + name + "' is not a suitable whole number");
  }
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

Header ReadHeader(std::string_view text) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw IpdbError(std::string("IPDB header: JSON ") + e.what());
  }
  if (!root.is_object()) throw IpdbError("IPDB header is not a JSON object");
  const auto member = [&](const char* name) -> const nlohmann::json* {
    const auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };

  Header header;
  header.node_count = WholeNumber(member("node_count"), "node_count");
  if (const nlohmann::json* v4 = member("v4node")) header.v4node = WholeNumber(v4, "v4node");

  const nlohmann::json* fields = member("fields");
  if (fields == nullptr || !fields->is_array() || fields->empty()) {
    throw IpdbError("IPDB header: no 'fields'");
  }
  header.field_count = fields->size();
  for (std::size_t i = 0; i < fields->size(); ++i) {
    const nlohmann::json& field = (*fields)[i];
    if (!field.is_string()) throw IpdbError("IPDB header: a field name is not a string");
    const std::string& name = field.get_ref<const std::string&>();
    int* slot = name == "country_name"    ? &header.country_name
                : name == "region_name"   ? &header.region_name
                : name == "city_name"     ? &header.city_name
                : name == "district_name" ? &header.district_name
                : name == "isp_domain"    ? &header.isp_domain
                : name == "owner_domain"  ? &header.owner_domain
                                          : nullptr;
    if (slot != nullptr) *slot = static_cast<int>(i);
  }

  // The first language: the one at the lowest offset.
  const nlohmann::json* languages = member("languages");
  if (languages == nullptr || !languages->is_object() || languages->empty()) {
    throw IpdbError("IPDB header: no 'languages'");
  }
  std::uint32_t lowest = UINT32_MAX;
  for (const auto& offset : *languages) {
    lowest = std::min(lowest, WholeNumber(&offset, "languages"));
  }
  header.language_offset = lowest;
  return header;
}

class Walker {
 public:
  Walker(std::string_view nodes_and_data, const Header& header)
      : area_(nodes_and_data), header_(header), seen_(header.node_count, false) {}

  std::uint32_t Child(std::uint32_t node, int bit) const {
    const auto* p = reinterpret_cast<const unsigned char*>(area_.data()) + std::size_t{node} * 8;
    return BigEndian32(p + 4 * bit);
  }

  std::uint32_t V4Root() const {
    if (header_.v4node >= 0) return static_cast<std::uint32_t>(header_.v4node);
    std::uint32_t node = 0;
    for (int i = 0; i < 96 && node < header_.node_count; ++i) node = Child(node, i >= 80 ? 1 : 0);
    return node;
  }

  // Walks the subtree of `node`, which covers the addresses prefix/depth.
  void Walk(std::uint32_t node, std::uint32_t prefix, int depth) {
    if (node >= header_.node_count) {
      Leaf(node, prefix, depth);
      return;
    }
    if (depth == 32) throw IpdbError("IPDB trie deeper than 32 bits under IPv4");
    if (seen_[node]) throw IpdbError("IPDB trie meets node " + std::to_string(node) + " twice");
    seen_[node] = true;
    Walk(Child(node, 0), prefix, depth + 1);
    Walk(Child(node, 1), prefix | (std::uint32_t{1} << (31 - depth)), depth + 1);
  }

  std::vector<LocationRange> Take() { return std::move(ranges_); }

 private:
  void Leaf(std::uint32_t node, std::uint32_t prefix, int depth) {
    const std::uint32_t last = depth == 32 ? prefix : prefix | (UINT32_MAX >> depth);
    // Neighbouring leaves often name the same record: merge without decoding it again.
    if (!ranges_.empty() && node == last_leaf_) {
      ranges_.back().end = last;
      return;
    }
    last_leaf_ = node;
    LocationRange range{prefix, last, "", ""};
    if (node > header_.node_count) Texts(node, range);
    if (!ranges_.empty() && ranges_.back().country == range.country &&
        ranges_.back().area == range.area) {
      ranges_.back().end = last;
      return;
    }
    ranges_.push_back(std::move(range));
  }

  void Texts(std::uint32_t node, LocationRange& range) const {
    // The record offset counts from the start of the node area.
    const std::uint64_t offset =
        std::uint64_t{node - header_.node_count} + std::uint64_t{header_.node_count} * 8;
    // A corrupt offset or length must not reach past the file: checked by subtraction.
    if (offset > area_.size() || area_.size() - offset < 2) {
      throw IpdbError("IPDB leaf " + std::to_string(node) + " points past the end of the file");
    }
    const auto* p = reinterpret_cast<const unsigned char*>(area_.data()) + offset;
    const std::size_t length = std::size_t{p[0]} << 8 | p[1];
    if (area_.size() - offset - 2 < length) {
      throw IpdbError("IPDB record at leaf " + std::to_string(node) + " runs past the end");
    }
    std::string_view record = area_.substr(offset + 2, length);

    std::vector<std::string_view> fields;
    for (;;) {
      const auto tab = record.find('\t');
      fields.push_back(record.substr(0, tab));
      if (tab == std::string_view::npos) break;
      record.remove_prefix(tab + 1);
    }
    const auto field = [&](int index) -> std::string_view {
      if (index < 0) return {};
      const std::size_t at = header_.language_offset + static_cast<std::size_t>(index);
      return at < fields.size() ? fields[at] : std::string_view();
    };
    range.country =
        std::string(field(header_.country_name)) + std::string(field(header_.region_name)) +
        std::string(field(header_.city_name)) + std::string(field(header_.district_name));
    const std::string_view isp = field(header_.isp_domain);
    const std::string_view owner = field(header_.owner_domain);
    range.area = std::string(isp);
    if (!isp.empty() && !owner.empty()) range.area += '/';
    range.area += owner;
  }

  std::string_view area_;
  const Header& header_;
  std::vector<bool> seen_;
  std::vector<LocationRange> ranges_;
  std::uint32_t last_leaf_ = 0;
};

}  // namespace

std::vector<LocationRange> ReadIpdbRanges(std::string_view file) {
  if (file.size() < 4) throw IpdbError("IPDB file shorter than its header length");
  const std::uint32_t header_length =
      BigEndian32(reinterpret_cast<const unsigned char*>(file.data()));
  if (file.size() - 4 < header_length) throw IpdbError("IPDB header runs past the end of the file");
  if (header_length > kMaxHeaderBytes) {
    throw IpdbError("IPDB header of " + std::to_string(header_length) + " bytes is longer than " +
                    std::to_string(kMaxHeaderBytes));
  }
  const Header header = ReadHeader(file.substr(4, header_length));
  if (header.node_count == 0) throw IpdbError("IPDB trie has no nodes");

  const std::string_view nodes_and_data = file.substr(4 + std::size_t{header_length});
  if (nodes_and_data.size() / 8 < header.node_count)
    throw IpdbError("IPDB file shorter than its trie");
  Walker walker(nodes_and_data, header);
  const std::uint32_t root = walker.V4Root();
  if (root >= header.node_count) throw IpdbError("IPDB file has no IPv4 part");
  walker.Walk(root, 0, 0);
  return walker.Take();
}

}  // namespace quorvex::geo
