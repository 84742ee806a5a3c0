/*
 * Finds out how a block of bytes is encoded and converts it to UTF-8. The decode function tries
 * the strictest reading first: UTF-8, then UTF-16 backed by a byte order mark or by the position
 * of NUL bytes, then Windows-1252. Each step either accepts all of the data or passes it on, and
 * the result names the encoding that was used. decodeTakingOver gives the same answers but reuses
 * the caller's buffer when the data is UTF-8. Only decodeUTF8Repairing substitutes for bad bytes.
 */
#include "Platform/Core/TextDecoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstring>
#include <memory>

#include "Platform/Core/Text.hpp"

namespace orvane::platform::text {
namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Converts with ICU, refusing (instead of substituting) every byte sequence
// the encoding does not define.
std::optional<std::string> convertStrictly(const char* converterName, std::string_view data) {
  // Keeps the later casts to int32_t and the extra unit of capacity within range.
  if (data.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // ICU's default callback substitutes a character for bad input; this one stops the conversion so
  // the status reports a failure.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  // Every encoding here yields at most one UTF-16 unit per byte.
  icu::UnicodeString units;
  // The extra unit holds the terminating NUL that ucnv_toUChars writes.
  const auto capacity = static_cast<int32_t>(data.size()) + 1;
  UChar* buffer = units.getBuffer(capacity);
  if (buffer == nullptr) return std::nullopt;
  const int32_t length = ucnv_toUChars(converter.get(), buffer, capacity, data.data(),
                                       static_cast<int32_t>(data.size()), &status);
  // getBuffer leaves the string locked for writing, so it must be released on failure too, then
  // with length 0.
  units.releaseBuffer(U_SUCCESS(status) ? length : 0);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  out.reserve(data.size());
  units.toUTF8String(out);
  return out;
}

// Which byte order, if any, the NUL bytes of `data` point to: text in the
// ASCII range stored as UTF-16 has a zero in every other byte, on one side.
std::optional<StringEncoding> plausibleUTF16ByteOrder(std::string_view data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::size_t nulAtEven = 0;
  std::size_t nulAtOdd = 0;
  for (std::size_t i = 0; i < data.size(); i += 2) {
    nulAtEven += data[i] == '\0';
    nulAtOdd += data[i + 1] == '\0';
  }
  // The bytes 41 00 42 00 have two NULs at odd offsets and none at even ones, so the low byte
  // comes first. NULs on both sides, or none at all, prove nothing.
  if (nulAtOdd > 0 && nulAtEven == 0) return StringEncoding::utf16LittleEndian;
  if (nulAtEven > 0 && nulAtOdd == 0) return StringEncoding::utf16BigEndian;
  return std::nullopt;
}

// A byte order mark outranks the NUL count. Once an order is chosen, a failed conversion is final
// and the other order is not tried.
std::optional<DecodedText> decodeUTF16WithEvidence(std::string_view data) {
  StringEncoding order;
  if (data.starts_with(utf16BigEndianMark)) {
    order = StringEncoding::utf16BigEndian;
    // The converters with a fixed byte order would keep the mark as a U+FEFF character in the
    // text.
    data.remove_prefix(utf16BigEndianMark.size());
  } else if (data.starts_with(utf16LittleEndianMark)) {
    order = StringEncoding::utf16LittleEndian;
    data.remove_prefix(utf16LittleEndianMark.size());
  } else if (auto plausible = plausibleUTF16ByteOrder(data)) {
    order = *plausible;
  } else {
    return std::nullopt;
  }
  auto text = decodeUTF16(data, order);
  if (!text) return std::nullopt;
  return DecodedText{std::move(*text), order};
}

}  // namespace

std::optional<std::string> decodeUTF16(std::string_view data, StringEncoding byteOrder) {
  switch (byteOrder) {
    case StringEncoding::utf16BigEndian:
      return convertStrictly("UTF-16BE", data);
    case StringEncoding::utf16LittleEndian:
      return convertStrictly("UTF-16LE", data);
    default:
      return std::nullopt;
  }
}

std::string decodeUTF8Repairing(std::string_view data) {
  if (isValidUTF8(data)) return std::string(data);
  std::string out;
  // A single bad byte becomes three bytes, so the output can outgrow the input; the 16 spare bytes
  // cover a few repairs without reallocating.
  out.reserve(data.size() + 16);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const auto length = static_cast<int64_t>(data.size());
  int64_t i = 0;
  while (i < length) {
    const int64_t start = i;
    UChar32 c;
    // Moves i past a whole character or past one ill-formed sequence, so each such sequence yields
    // one U+FFFD: 61 FF 62 becomes "a", U+FFFD, "b".
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

std::optional<std::string> decodeWindowsCP1252(std::string_view data) {
  if (isASCII(data)) return std::string(data);
  // Code page 1252 leaves five bytes undefined; ICU's table passes them
  // through as C1 controls, the platform's decoder refuses them, and so do we:
  // they mark binary data, not text.
  for (unsigned char byte : data)
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) return std::nullopt;
  return convertStrictly("windows-1252", data);
}

std::optional<DecodedText> decode(std::string_view data, UTF8ByteOrderMark mark) {
  if (data.starts_with(utf8Mark)) {
    const std::string_view rest = data.substr(utf8Mark.size());
    if (isValidUTF8(rest)) return DecodedText{std::string(rest), StringEncoding::utf8};
    // Without this commitment the later steps get the data with its mark still on, and
    // Windows-1252 would read those three bytes as "ï»¿".
    if (mark == UTF8ByteOrderMark::commitsToUTF8) return std::nullopt;
  } else if (isValidUTF8(data)) {
    // NUL is valid UTF-8, so 41 00 42 00 is accepted here. NUL positions count only once some byte
    // breaks UTF-8, as E9 does in 41 00 E9 00.
    return DecodedText{std::string(data), StringEncoding::utf8};
  }
  if (auto utf16 = decodeUTF16WithEvidence(data)) return utf16;
  // Comes last because it accepts nearly any bytes and would read UTF-16 as single letters mixed
  // with NULs.
  if (auto latin = decodeWindowsCP1252(data)) return DecodedText{std::move(*latin), StringEncoding::windowsCP1252};
  return std::nullopt;
}

std::optional<DecodedText> decodeTakingOver(std::string&& data, UTF8ByteOrderMark mark) {
  const std::string_view view = data;
  const bool marked = view.starts_with(utf8Mark);
  // On this path decode copies from the view and the caller's string is left unchanged, even when
  // nothing fits.
  if (!isValidUTF8(marked ? view.substr(utf8Mark.size()) : view)) return decode(view, mark);
  // Shifts the text down within the same buffer. The view must not be used after this point.
  if (marked) data.erase(0, utf8Mark.size());
  return DecodedText{std::move(data), StringEncoding::utf8};
}

}  // namespace orvane::platform::text
