#include <gtest/gtest.h>

#include "assets/asset_content_type.h"
#include "fixture_files.h"

namespace {

TEST(ContentType, SniffsFirstThenFallsBackToTheExtension) {
  struct Case {
    std::string_view content;
    std::string_view path;
    std::string_view type;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      // HTML: leading white space skipped, ASCII case ignored, the tag must
      // end in a space or ">".
      {"<!DOCTYPE html><html>", "page", "text/html"},
      {" \t\r\n\f<!doctype HTML>", "x.js", "text/html"},
      {"<html lang=en>", "x.css", "text/html"},
      {"<P>", "x.json", "text/html"},
      {"<a href=x>", "x.txt", "text/html"},
      {"<!-- note -->", "x.js", "text/html"},
      {"<abbr>", "x.js", "text/javascript"},
      {"<!DOCTYPE HTMLX>", "x.css", "text/css"},
      {"<html", "x.js", "text/javascript"},
      {"\v<html>", "x.js", "text/javascript"},
      // Sound: ID3 and every MPEG audio Layer III frame header.
      {"ID3\x04", "x", "audio/mpeg"},
      {"\xFF\xFB\x90\x64"sv, "x", "audio/mpeg"},
      {"\xFF\xFA\x90\x64"sv, "x", "audio/mpeg"},
      {"\xFF\xF3\x84\xC4"sv, "x", "audio/mpeg"},
      {"\xFF\xF2\x84\xC4"sv, "x", "audio/mpeg"},
      {"\xFF\xE3\x84\xC4"sv, "x", "audio/mpeg"},
      {"\xFF\xE2\x84\xC4"sv, "x", "audio/mpeg"},
      {"\xFF\xFD\x90\x64"sv, "x.bin", "application/octet-stream"},  // Layer II
      {"GIF89a", "x.js", "image/gif"},
      {"GIF", "x", "image/gif"},
      {"GI", "x", "text/html"},
      {"\x89PNG\r\n\x1A\n"sv, "x", "image/png"},
      {"RIFF\x24\x00\x00\x00WEBPVP8 "sv, "x", "image/webp"},
      {"RIFF\x24\x00\x00\x00WAVEfmt "sv, "x", "audio/wav"},
      {"RIFF\x24\x00\x00"sv, "x.txt", "text/plain"},
      {"\x00\x00\x00\x18"
       "ftypmp42"sv,
       "x", "video/mp4"},
      {"wOF2", "x.css", "font/woff2"},
      {"%PDF-1.7", "x", "application/pdf"},
      {"\x00"
       "asm\x01\x00\x00\x00"sv,
       "x", "application/wasm"},
      // Binary formats come before text: a GIF whose bytes go on like HTML.
      {"GIF<html>", "x", "image/gif"},
      // A text-only signature is no match; the extension decides.
      {"\xEF\xBB\xBF"
       "body{}"sv,
       "x.css", "text/css"},
      {"\xEF\xBB\xBF<html>"sv, "x.js", "text/javascript"},
      {"<?xml version=\"1.0\"?>", "x.json", "text/xml"},
      // ".svg" paths are never sniffed.
      {"<html>", "x.svg", "image/svg+xml"},
      {"GIF89a", "x.svg", "image/svg+xml"},
      // The extension is the text after the last "." of the path, compared exactly.
      {"", "x.bin", "application/octet-stream"},
      {"", "x.less", "text/css"},
      {"", "x.sass", "text/css"},
      {"", "x.styl", "text/css"},
      {"", "x.csv", "text/csv"},
      {"", "x.html", "text/html"},
      {"", "x.ico", "image/vnd.microsoft.icon"},
      {"", "x.mjs", "text/javascript"},
      {"", "x.jsonld", "application/ld+json"},
      {"", "x.mp4", "video/mp4"},
      {"", "x.rtf", "application/rtf"},
      {"", "x.JS", "text/html"},
      {"", "x.mp3", "text/html"},
      {"", "archive.tar.gz", "text/html"},
      {"", "js", "text/javascript"},  // no ".": the whole path
      {"", "v1.js/app", "text/html"},
      {"", "x.", "text/html"},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = bytes_of(c.content);
    EXPECT_EQ(content_type_for(bytes, c.path), c.type)
        << "path " << c.path << ", content " << testing::PrintToString(c.content);
  }
}

}  // namespace
