#include "asset_content_type.h"

#include <algorithm>
#include <string>

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kPlainText = "text/plain";

// Bytes `first` at the start, and optionally `second` at `second_at`.
struct Signature {
  std::string_view type;
  std::string_view first;
  std::size_t second_at = 0;
  std::string_view second = {};
};

// Binary formats first; of text only the byte-order marks, which say
// nothing about the format and so leave the choice to the extension.
constexpr Signature kBinarySignatures[] = {
    {"image/png", "\x89PNG\r\n\x1A\n"sv},
    {"image/jpeg", "\xFF\xD8\xFF"sv},
    {"image/gif", "GIF"sv},
    {"image/webp", "RIFF"sv, 8, "WEBP"sv},
    {"image/bmp", "BM"sv},
    {"image/vnd.microsoft.icon", "\x00\x00\x01\x00"sv},
    {"audio/mpeg", "ID3"sv},
    // MPEG audio Layer III frame headers: version 1, 2 and 2.5, each with
    // and without CRC protection.
    {"audio/mpeg", "\xFF\xFB"sv},
    {"audio/mpeg", "\xFF\xFA"sv},
    {"audio/mpeg", "\xFF\xF3"sv},
    {"audio/mpeg", "\xFF\xF2"sv},
    {"audio/mpeg", "\xFF\xE3"sv},
    {"audio/mpeg", "\xFF\xE2"sv},
    {"audio/ogg", "OggS"sv},
    {"audio/flac", "fLaC"sv},
    {"audio/wav", "RIFF"sv, 8, "WAVE"sv},
    {"audio/midi", "MThd"sv},
    {"video/mp4", ""sv, 4, "ftyp"sv},
    {"video/webm", "\x1A\x45\xDF\xA3"sv},
    {"font/woff", "wOFF"sv},
    {"font/woff2", "wOF2"sv},
    {"font/ttf", "\x00\x01\x00\x00"sv},
    {"font/otf", "OTTO"sv},
    {"application/zip", "PK\x03\x04"sv},
    {"application/gzip", "\x1F\x8B\x08"sv},
    {"application/x-7z-compressed", "7z\xBC\xAF\x27\x1C"sv},
    {"application/vnd.rar", "Rar!\x1A\x07"sv},
    {"application/zstd", "\x28\xB5\x2F\xFD"sv},
    {"application/pdf", "%PDF-"sv},
    {"application/postscript", "%!PS"sv},
    {"application/wasm",
     "\x00"
     "asm"sv},
    {"application/x-elf",
     "\x7F"
     "ELF"sv},
    {"application/vnd.microsoft.portable-executable", "MZ"sv},
};

constexpr Signature kTextSignatures[] = {
    {"text/xml", "<?xml"sv},
    {kPlainText, "\xEF\xBB\xBF"sv},
    {kPlainText, "\xFE\xFF"sv},
    {kPlainText, "\xFF\xFE"sv},
};

constexpr std::string_view kHtmlTags[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool matches(const Signature& signature, std::string_view content) {
  if (!content.starts_with(signature.first)) return false;
  if (signature.second.empty()) return true;
  return content.size() >= signature.second_at &&
         content.substr(signature.second_at).starts_with(signature.second);
}

bool ascii_upper_equal(char a, char b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return upper(a) == upper(b);
}

bool looks_like_html(std::string_view content) {
  content.remove_prefix(std::min(content.find_first_not_of("\t\n\f\r "), content.size()));
  for (std::string_view tag : kHtmlTags) {
    if (content.size() <= tag.size()) continue;
    if (!std::equal(tag.begin(), tag.end(), content.begin(), ascii_upper_equal)) continue;
    const char after = content[tag.size()];
    if (after == ' ' || after == '>') return true;
  }
  return false;
}

std::string_view sniffed_type(std::string_view content) {
  for (const Signature& signature : kBinarySignatures) {
    if (matches(signature, content)) return signature.type;
  }
  if (looks_like_html(content)) return "text/html";
  for (const Signature& signature : kTextSignatures) {
    if (matches(signature, content)) return signature.type;
  }
  return {};
}

std::string_view type_by_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view extension, type;
  };
  static constexpr Row kTypes[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", kPlainText},
  };
  for (const Row& row : kTypes) {
    if (row.extension == extension) return row.type;
  }
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  if (!path.ends_with(".svg")) {
    const std::string_view sniffed = sniffed_type(as_text(bytes));
    if (!sniffed.empty() && sniffed != kPlainText) return sniffed;
  }
  return type_by_extension(path);
}
