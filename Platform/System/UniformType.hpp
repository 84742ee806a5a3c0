#pragma once
// Uniform type identifiers by file-name extension: a table of the types the
// product asks about (images, movies, PDF, common archives, and packages such
// as application bundles, which are folders the file manager shows as
// single items), with their conformance. An extension the table does not
// know takes its type from the system's shared MIME database, as the target
// system knows the types its installed applications declare: its identifier
// is the media type ("image/x-xcf"), which conforms to public.image for
// image types, public.movie for video types, and public.data always.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

class UniformType {
 public:
  static UniformType item() { return UniformType("public.item"); }
  static UniformType data() { return UniformType("public.data"); }
  static UniformType directory() { return UniformType("public.directory"); }
  static UniformType package() { return UniformType("com.apple.package"); }
  static UniformType image() { return UniformType("public.image"); }
  static UniformType movie() { return UniformType("public.movie"); }
  static UniformType pdf() { return UniformType("com.adobe.pdf"); }
  static UniformType archive() { return UniformType("public.archive"); }

  // The type the table, else the shared MIME database, gives `extension`
  // (compared case-insensitively, no leading dot); absent when neither knows it.
  static std::optional<UniformType> fromFilenameExtension(std::string_view extension);
  // The same, but only a type that conforms to `supertype` counts.
  static std::optional<UniformType> fromFilenameExtension(std::string_view extension, const UniformType& supertype);

  const std::string& identifier() const { return identifier_; }
  // Whether this type is `other` or descends from it; unknown identifiers
  // conform only to themselves.
  bool conforms(const UniformType& other) const;

  bool operator==(const UniformType&) const = default;

 private:
  explicit UniformType(std::string identifier) : identifier_(std::move(identifier)) {}
  std::string identifier_;
};

}  // namespace orvane::platform
