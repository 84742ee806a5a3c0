#pragma once
// The kinds of file the developer preview shows, one row each, with the
// file-name extensions (and, for files known by their whole name, the names)
// that make a file that kind. The preview service routes the files these rows
// name to the developer preview, and its renderer picks a kind's page by them;
// a new kind is one row here and its page in the renderer's table.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

enum class DeveloperPreviewKind : std::uint8_t { database, font, json, csv, tsv, log, yaml, toml, code };

struct DeveloperPreviewKindRow {
  DeveloperPreviewKind kind;  // the row's own kind: the build checks the order
  // Lower-case file-name extensions, without the dot.
  std::span<const std::string_view> extensions;
  // Lower-case whole names of files that have no extension of the kind.
  std::span<const std::string_view> fileNames;
};

namespace DeveloperPreviewKinds {

namespace rowData {
inline constexpr std::string_view databaseExtensions[] = {"sqlite", "sqlite3", "db"};
inline constexpr std::string_view fontExtensions[] = {"otf", "ttf", "ttc"};
inline constexpr std::string_view jsonExtensions[] = {"json"};
inline constexpr std::string_view csvExtensions[] = {"csv"};
inline constexpr std::string_view tsvExtensions[] = {"tsv"};
inline constexpr std::string_view logExtensions[] = {"log"};
inline constexpr std::string_view yamlExtensions[] = {"yaml", "yml"};
inline constexpr std::string_view tomlExtensions[] = {"toml"};
// Source code, markup, plain text and configuration: the numbered code page,
// badged with the extension upper-cased ("TEXT" without one).
inline constexpr std::string_view codeExtensions[] = {
    "xml",
    // plain text and configuration
    "txt", "text", "ini", "cfg", "conf", "config", "properties", "env", "gitignore", "gitattributes",
    "editorconfig", "diff", "patch",
    // source code
    "c", "h", "cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "inl", "m", "mm", "swift", "java", "kt", "kts", "scala",
    "groovy", "gradle", "go", "rs", "cs", "fs", "vb", "py", "pyi", "pyw", "rb", "pl", "pm", "php", "lua", "r", "jl",
    "js", "mjs", "cjs", "jsx", "ts", "mts", "cts", "tsx", "vue", "svelte", "css", "scss", "sass", "less", "sql", "sh",
    "bash", "zsh", "fish", "ksh", "csh", "ps1", "psm1", "bat", "cmd", "dart", "ex", "exs", "erl", "hrl", "hs", "ml",
    "mli", "clj", "cljs", "elm", "nim", "zig", "sv", "vhd", "asm", "f90", "pas", "tcl", "awk", "sed",
    "cmake", "mk", "mak", "make", "ninja", "gn", "bzl", "nix", "tf", "proto", "graphql", "gql", "dockerfile",
    "xsd", "xsl", "xslt", "wsdl", "csproj", "vcxproj", "pom", "ipynb", "jsonc", "json5", "ndjson",
};
inline constexpr std::string_view codeFileNames[] = {
    "makefile", "gnumakefile", "dockerfile", "containerfile", "gemfile", "rakefile", "podfile", "procfile",
    "vagrantfile", "jenkinsfile", "brewfile", "cmakelists.txt", ".env", ".gitignore", ".gitattributes",
    ".editorconfig", ".bashrc", ".zshrc", ".profile", ".bash_profile", ".vimrc", ".npmrc", ".dockerignore",
};
}  // namespace rowData

// In kind order.
inline constexpr std::array<DeveloperPreviewKindRow, 9> rows{{
    {DeveloperPreviewKind::database, rowData::databaseExtensions, {}},
    {DeveloperPreviewKind::font, rowData::fontExtensions, {}},
    {DeveloperPreviewKind::json, rowData::jsonExtensions, {}},
    {DeveloperPreviewKind::csv, rowData::csvExtensions, {}},
    {DeveloperPreviewKind::tsv, rowData::tsvExtensions, {}},
    {DeveloperPreviewKind::log, rowData::logExtensions, {}},
    {DeveloperPreviewKind::yaml, rowData::yamlExtensions, {}},
    {DeveloperPreviewKind::toml, rowData::tomlExtensions, {}},
    {DeveloperPreviewKind::code, rowData::codeExtensions, rowData::codeFileNames},
}};

// The row of the path's last extension, lower-cased, else of its last
// component's whole name, compared without regard to case; null when neither
// names a kind ("a/Data.JSON" is json, "Makefile" code, "notes.md" none).
const DeveloperPreviewKindRow* kindOf(std::string_view path);

}  // namespace DeveloperPreviewKinds
}  // namespace orvane
