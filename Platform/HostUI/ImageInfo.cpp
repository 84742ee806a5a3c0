#include "Platform/HostUI/ImageInfo.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Core/TextDecoding.hpp"

namespace orvane::platform {
namespace {

constexpr std::size_t svgHeadBytes = 64 * 1024;
constexpr int maximumJPEGSegments = 4096;

// Reads up to `size` bytes at `offset`; fewer at the end of the file.
std::string readAt(int fd, std::uint64_t offset, std::size_t size) {
  std::string data(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t n = ::pread(fd, data.data() + filled, size - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

std::uint32_t byteAt(std::string_view d, std::size_t i) { return static_cast<unsigned char>(d[i]); }
std::uint32_t be16(std::string_view d, std::size_t i) { return byteAt(d, i) << 8 | byteAt(d, i + 1); }
std::uint32_t le16(std::string_view d, std::size_t i) { return byteAt(d, i + 1) << 8 | byteAt(d, i); }
std::uint32_t be32(std::string_view d, std::size_t i) { return be16(d, i) << 16 | be16(d, i + 2); }
std::uint32_t le32(std::string_view d, std::size_t i) { return le16(d, i + 2) << 16 | le16(d, i); }
std::uint32_t le24(std::string_view d, std::size_t i) { return byteAt(d, i + 2) << 16 | le16(d, i); }

std::optional<ImageProperties> sized(std::string_view type, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return ImageProperties{type, width, height};
}

std::optional<ImageProperties> jpeg(int fd) {
  std::uint64_t offset = 2;
  for (int segment = 0; segment < maximumJPEGSegments; ++segment) {
    std::string head = readAt(fd, offset, 9);
    if (head.size() < 4 || byteAt(head, 0) != 0xFF) return std::nullopt;
    const std::uint32_t marker = byteAt(head, 1);
    if (marker == 0xFF) {  // fill byte
      offset += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      offset += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image end or scan before a frame
    const std::uint32_t length = be16(head, 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (head.size() < 9) return std::nullopt;
      return sized("jpeg", be16(head, 7), be16(head, 5));
    }
    offset += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageProperties> tiff(int fd, bool little) {
  auto u16 = [little](std::string_view d, std::size_t i) { return little ? le16(d, i) : be16(d, i); };
  auto u32 = [little](std::string_view d, std::size_t i) { return little ? le32(d, i) : be32(d, i); };
  std::string head = readAt(fd, 4, 4);
  if (head.size() < 4) return std::nullopt;
  const std::uint64_t directory = u32(head, 0);
  std::string count = readAt(fd, directory, 2);
  if (count.size() < 2) return std::nullopt;
  const std::size_t entries = u16(count, 0);
  std::string table = readAt(fd, directory + 2, entries * 12);
  std::int64_t width = 0, height = 0;
  for (std::size_t i = 0; i + 12 <= table.size(); i += 12) {
    const std::uint32_t tag = u16(table, i), type = u16(table, i + 2);
    const std::int64_t value = type == 3 ? u16(table, i + 8) : type == 4 ? u32(table, i + 8) : 0;
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  return sized("tiff", width, height);
}

// A length in CSS pixels, from an SVG length with an absolute unit.
std::optional<double> svgLength(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  static constexpr std::pair<std::string_view, double> units[] = {
      {"", 1}, {"px", 1}, {"pt", 96.0 / 72}, {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}};
  for (auto [name, scale] : units)
    if (unit == name) return value * scale;
  return std::nullopt;  // percentages and font-relative units need a viewport
}

// The value of attribute `name` in a start tag, or absent.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while ((at = tag.find(name, at)) != std::string_view::npos) {
    const bool startsWord = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
    std::size_t i = at + name.size();
    at = i;
    if (!startsWord) continue;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const std::size_t close = tag.find(tag[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(i + 1, close - i - 1);
  }
  return std::nullopt;
}

// Where a quoted value that opens at `i` ends (just past its closing quote),
// or npos when it does not.
std::size_t pastQuoted(std::string_view text, std::size_t i) {
  const std::size_t close = text.find(text[i], i + 1);
  return close == std::string_view::npos ? close : close + 1;
}

// Just past the first ">" from `i` on that is outside quotes, or npos.
std::size_t pastTag(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (text[i] == '"' || text[i] == '\'') {
      i = pastQuoted(text, i);
      if (i == std::string_view::npos) break;
    } else if (text[i++] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Just past the document type declaration at `i`, or npos. Its internal
// subset, between "[" and "]", holds declarations, comments and processing
// instructions whose quoted values and texts may hold ">" and "]", as design
// tools write entities for their namespaces there.
std::size_t pastDocumentType(std::string_view text, std::size_t i) {
  bool inSubset = false;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest[0] == '"' || rest[0] == '\'') {
      i = pastQuoted(text, i);
      if (i == std::string_view::npos) break;
    } else if (inSubset && rest.starts_with("<!--")) {
      i = text.find("-->", i + 4);
      if (i == std::string_view::npos) break;
      i += 3;
    } else if (inSubset && rest.starts_with("<?")) {
      i = text.find("?>", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else {
      if (rest[0] == '[') inSubset = true;
      else if (rest[0] == ']') inSubset = false;
      else if (rest[0] == '>' && !inSubset) return i + 1;
      ++i;
    }
  }
  return std::string_view::npos;
}

// The root element's start tag, after an XML declaration, comments,
// processing instructions and a document type declaration.
std::optional<std::string_view> svgRootTag(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i >= text.size() || text[i] != '<') return std::nullopt;
    const std::string_view rest = text.substr(i);
    std::size_t end;
    if (rest.starts_with("<?")) {
      end = text.find("?>", i + 2);
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<!--")) {
      end = text.find("-->", i + 4);
      if (end != std::string_view::npos) end += 3;
    } else if (rest.starts_with("<!DOCTYPE")) {
      end = pastDocumentType(text, i + 9);
    } else if (rest.starts_with("<!")) {
      end = pastTag(text, i + 2);
    } else {
      break;
    }
    if (end == std::string_view::npos) return std::nullopt;
    i = end;
  }
  std::string_view rest = text.substr(i);
  if (!rest.starts_with("<svg") || rest.size() < 5 ||
      !(rest[4] == ' ' || rest[4] == '\t' || rest[4] == '\n' || rest[4] == '\r' || rest[4] == '>' || rest[4] == '/'))
    return std::nullopt;
  const std::size_t end = pastTag(rest, 4);
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end - 1);
}

std::optional<ImageProperties> svg(std::string_view head) {
  auto tag = svgRootTag(head);
  if (!tag) return std::nullopt;
  std::optional<double> width, height;
  if (auto w = attribute(*tag, "width")) width = svgLength(*w);
  if (auto h = attribute(*tag, "height")) height = svgLength(*h);
  if (!width || !height) {
    // Without absolute lengths the view box gives the size, as it does for
    // the target system.
    auto box = attribute(*tag, "viewBox");
    if (!box) return std::nullopt;
    std::array<double, 4> numbers{};
    std::string_view rest = *box;
    for (double& number : numbers) {
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',' || rest.front() == '\t' || rest.front() == '\n'))
        rest.remove_prefix(1);
      auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
      if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
      rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    if (!width) width = numbers[2];
    if (!height) height = numbers[3];
  }
  if (!(*width >= 0.5 && *height >= 0.5 && *width < 1e12 && *height < 1e12)) return std::nullopt;
  return sized("svg", std::llround(*width), std::llround(*height));
}

// A drawing in UTF-16 begins with its byte order mark, as every XML document
// in UTF-16 must; its head is read as UTF-8 from there on. A head cut in the
// middle of a character (or of a surrogate pair) ends before it.
std::optional<ImageProperties> svgOfHead(std::string_view head) {
  const bool little = head.starts_with("\xFF\xFE"), big = head.starts_with("\xFE\xFF");
  if (!little && !big) return svg(head);
  const StringEncoding order = little ? StringEncoding::utf16LittleEndian : StringEncoding::utf16BigEndian;
  std::string_view units = head.substr(2);
  units = units.substr(0, units.size() & ~std::size_t{1});
  auto text = text::decodeUTF16(units, order);
  if (!text && units.size() >= 2) text = text::decodeUTF16(units.substr(0, units.size() - 2), order);
  return text ? svg(*text) : std::nullopt;
}

// HEIF and AVIF: ISO base media boxes. The size is the primary item's "ispe"
// property, found through "pitm" and "ipma" in the "meta" box, all read from
// a bounded run of the file's first boxes.
constexpr std::size_t maximumMetaBytes = 1 << 20;
constexpr int maximumTopLevelBoxes = 64;

struct Box {
  std::string_view type;
  std::string_view body;  // after the header
};

// The header at the start of `data`: the box's size in bytes (0: up to the
// end of what holds it) and the header's own length. Absent when `data` is
// too short to hold it.
struct BoxHeader {
  std::string_view type;
  std::uint64_t size;
  std::size_t length;
};

std::optional<BoxHeader> boxHeader(std::string_view data) {
  if (data.size() < 8) return std::nullopt;
  if (be32(data, 0) != 1) return BoxHeader{data.substr(4, 4), be32(data, 0), 8};
  if (data.size() < 16) return std::nullopt;
  return BoxHeader{data.substr(4, 4), std::uint64_t(be32(data, 8)) << 32 | be32(data, 12), 16};
}

// The boxes directly inside `data`, in order; stops at the first malformed one.
std::vector<Box> boxesIn(std::string_view data) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (const auto header = boxHeader(data.substr(at))) {
    const std::uint64_t size = header->size == 0 ? data.size() - at : header->size;
    if (size < header->length || size > data.size() - at) break;
    boxes.push_back({header->type, data.substr(at + header->length, size - header->length)});
    at += size;
  }
  return boxes;
}

std::optional<std::string_view> child(std::string_view data, std::string_view type) {
  for (const auto& box : boxesIn(data))
    if (box.type == type) return box.body;
  return std::nullopt;
}

std::optional<ImageProperties> heif(int fd, std::string_view type) {
  std::uint64_t offset = 0;
  for (int n = 0; n < maximumTopLevelBoxes; ++n) {
    const std::string head = readAt(fd, offset, 16);
    const auto header = boxHeader(head);
    // A size of 0 runs to the end of the file: that box is the last, and no "meta".
    if (!header || header->size < header->length) return std::nullopt;
    if (header->type != "meta") {
      if (offset > UINT64_MAX - header->size) return std::nullopt;
      offset += header->size;
      continue;
    }
    const std::uint64_t length = header->size - header->length;  // the body, then past version and flags
    if (length < 4 || length > maximumMetaBytes) return std::nullopt;
    const std::string meta = readAt(fd, offset + header->length + 4, length - 4);
    if (meta.size() != length - 4) return std::nullopt;

    const auto pitm = child(meta, "pitm");
    const auto iprp = child(meta, "iprp");
    if (!pitm || pitm->size() < 6 || !iprp) return std::nullopt;
    const auto ipco = child(*iprp, "ipco");
    const auto ipma = child(*iprp, "ipma");
    if (!ipco || !ipma || ipma->size() < 8) return std::nullopt;
    const std::uint32_t primary = byteAt(*pitm, 0) == 0 ? be16(*pitm, 4) : (pitm->size() >= 8 ? be32(*pitm, 4) : 0);
    const std::vector<Box> properties = boxesIn(*ipco);

    // ipma: version, flags (bit 0: two-byte indices), entries of
    // item ID, count, then (essential bit, index) per association.
    const std::string_view m = *ipma;
    const bool longIDs = byteAt(m, 0) >= 1, wideIndices = (byteAt(m, 3) & 1) != 0;
    std::size_t at = 8;
    for (std::uint32_t entries = be32(m, 4); entries > 0; --entries) {
      if (m.size() - at < (longIDs ? 5u : 3u)) return std::nullopt;
      const std::uint32_t item = longIDs ? be32(m, at) : be16(m, at);
      at += longIDs ? 4 : 2;
      const std::uint32_t count = byteAt(m, at++);
      if (m.size() - at < count * (wideIndices ? 2u : 1u)) return std::nullopt;
      for (std::uint32_t i = 0; i < count; ++i, at += wideIndices ? 2 : 1) {
        if (item != primary) continue;
        const std::uint32_t index = wideIndices ? be16(m, at) & 0x7FFF : byteAt(m, at) & 0x7F;
        if (index == 0 || index > properties.size()) continue;  // 1-based; 0 is "none"
        const Box& property = properties[index - 1];
        if (property.type == "ispe" && property.body.size() >= 12)
          return sized(type, be32(property.body, 4), be32(property.body, 8));
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The kind an "ftyp" box's brands name: AVIF before HEIC, since an AVIF file
// may also list the generic HEIF brand.
std::optional<std::string_view> heifKind(std::string_view head) {
  if (head.size() < 16 || head.substr(4, 4) != "ftyp") return std::nullopt;
  const std::size_t end = std::min<std::size_t>(head.size(), be32(head, 0));
  bool heic = false;
  for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {  // major brand, minor version, compatible brands
    const std::string_view brand = head.substr(at, 4);
    if (brand == "avif" || brand == "avis") return "avif";
    heic |= brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
            brand == "hevx" || brand == "hevm" || brand == "hevs";
  }
  return heic ? std::optional<std::string_view>("heic") : std::nullopt;
}

}  // namespace

std::optional<ImageProperties> imageProperties(int fd) {
  const std::string head = readAt(fd, 0, 32);
  const std::string_view h = head;
  if (h.starts_with("\x89PNG\r\n\x1a\n") && h.size() >= 24 && h.substr(12, 4) == "IHDR")
    return sized("png", be32(h, 16), be32(h, 20));
  if ((h.starts_with("GIF87a") || h.starts_with("GIF89a")) && h.size() >= 10)
    return sized("gif", le16(h, 6), le16(h, 8));
  if (h.starts_with("\xFF\xD8\xFF")) return jpeg(fd);
  if (h.starts_with("BM") && h.size() >= 26) {
    if (le32(h, 14) == 12) return sized("bmp", le16(h, 18), le16(h, 20));
    const auto height = static_cast<std::int32_t>(le32(h, 22));
    return sized("bmp", static_cast<std::int32_t>(le32(h, 18)), height < 0 ? -std::int64_t(height) : height);
  }
  if (h.starts_with("RIFF") && h.size() >= 30 && h.substr(8, 4) == "WEBP") {
    const std::string_view chunk = h.substr(12, 4);
    if (chunk == "VP8 ") return sized("webp", le16(h, 26) & 0x3FFF, le16(h, 28) & 0x3FFF);
    if (chunk == "VP8L" && byteAt(h, 20) == 0x2F) {
      const std::uint32_t bits = le32(h, 21);
      return sized("webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") return sized("webp", le24(h, 24) + 1, le24(h, 27) + 1);
    return std::nullopt;
  }
  if (h.starts_with(std::string_view("II*\0", 4))) return tiff(fd, true);
  if (h.starts_with(std::string_view("MM\0*", 4))) return tiff(fd, false);
  if (h.starts_with(std::string_view("\0\0\1\0", 4)) && h.size() >= 8 && le16(h, 4) > 0)
    return sized("ico", byteAt(h, 6) == 0 ? 256 : byteAt(h, 6), byteAt(h, 7) == 0 ? 256 : byteAt(h, 7));
  if (h.size() >= 12 && h.substr(4, 4) == "ftyp") {
    const auto kind = heifKind(readAt(fd, 0, 256));
    return kind ? heif(fd, *kind) : std::nullopt;
  }
  return svgOfHead(readAt(fd, 0, svgHeadBytes));
}

}  // namespace orvane::platform
