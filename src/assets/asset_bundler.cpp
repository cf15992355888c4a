// Build step: compresses every file below a directory into one Brotli stream
// each, or keeps the file as it is when Brotli cannot shrink it by a
// twentieth (pictures, which are compressed already: serving them is then a
// view of the executable, with nothing to decode) and always for sounds (the
// web view's media player reads them in place), and writes a C++
// source that embeds the streams with the assembler's .incbin and defines the
// table of them. The source is compiled with
// <output-dir>/streams on the assembler's include path.
//   asset_bundler <page-dir> <output-dir> <function-name>
// Each stream is named by the digest of its file's content and the encoder
// settings, and appears under that name only once it is written whole, so a
// stream found under the name is the one for the content: streams of unchanged
// files are reused, whatever an earlier run left behind. The build runs this
// on every build, and the source is rewritten only when the table changed, so
// a changed file is found by its content, whatever its time, and only what
// changed is compressed and compiled again.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asset_bundle.h"

namespace fs = std::filesystem;

namespace {

// Bumped whenever the encoder settings change, so old streams are redone.
constexpr std::uint64_t kSettingsVersion = 3;
// The best quality costs about two seconds a megabyte; large files are
// already compressed media, where it gains nothing.
constexpr std::size_t kBestQualityLimit = 2 * 1024 * 1024;

struct Failure {
  std::string message;
};

struct Entry {
  std::string key;
  std::uint64_t digest = 0;
  std::size_t original_size = 0;
  std::string stream_name;
  std::size_t stream_size = 0;
  bool as_is = false;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out.flush()) throw Failure{"cannot write " + path.string()};
}

// Writes beside `path` and renames, so that `path` holds either its old
// content or the whole new one, also when the run is cut short.
void write_whole(const fs::path& path, std::string_view content) {
  fs::path temporary = path;
  temporary += ".tmp";
  write_file(temporary, content);
  fs::rename(temporary, path);
}

// Replaces `path` only when its content differs, so that its time stamp
// tells the build whether anything changed.
void write_if_changed(const fs::path& path, std::string_view content) {
  std::error_code ignored;
  if (fs::exists(path, ignored) && read_file(path) == content) return;
  write_whole(path, content);
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3;
  return hash;
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string compress(std::string_view content) {
  const int quality = content.size() <= kBestQualityLimit ? BROTLI_MAX_QUALITY : 9;
  std::string stream(BrotliEncoderMaxCompressedSize(content.size()), '\0');
  std::size_t size = stream.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                             reinterpret_cast<std::uint8_t*>(stream.data()))) {
    throw Failure{"compression failed"};
  }
  stream.resize(size);
  return stream;
}

// Decoding costs time on every request; a file it barely shrinks is served
// faster as it is.
bool worth_compressing(std::size_t original, std::size_t compressed) {
  return compressed < original - original / 20;
}

// Every regular file at any depth, keyed by "/" + its path below `root`.
std::map<std::string, fs::path> page_files(const fs::path& root) {
  if (!fs::is_directory(root)) throw Failure{root.string() + " is not a directory"};
  std::map<std::string, fs::path> files;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    // Keys are UTF-8 whatever the system's code page for narrow names.
    const std::u8string relative = item.path().lexically_relative(root).generic_u8string();
    std::string key = "/";
    key.append(relative.begin(), relative.end());
    files.emplace(std::move(key), item.path());
  }
  return files;
}

// A C++ string literal holding `bytes` exactly.
std::string cpp_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The streams go into a read-only data section by name; the build puts the
// streams folder on the assembler's include path, so the source holds no
// absolute path. ELF (Linux) and COFF (Windows) spell sections and symbols
// differently, and COFF has no section stack: there the block ends back in
// .text, where the compiler stands when it writes top-level assembly.
std::string bundle_source(const std::vector<Entry>& entries, const std::string& function,
                          const fs::path& page_dir) {
  std::ostringstream s;
  s << "// Generated by asset_bundler from " << page_dir.generic_string() << "; do not edit.\n"
    << "#include \"asset_bundle.h\"\n\n";
  if (entries.empty()) {
    s << "AssetBundle " << function << "() { return {}; }\n";
    return s.str();
  }
  auto symbol = [&](std::size_t i) { return "talvo_" + function + "_" + std::to_string(i); };
  auto data_block = [&](bool elf) {
    s << (elf ? "asm(\".pushsection .rodata." + function + ",\\\"a\\\",@progbits\\n\"\n"
              : "asm(\".section .rdata$" + function + ",\\\"dr\\\"\\n\"\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      s << "    \".balign 8\\n\"\n"
        << "    \".globl " << symbol(i) << "\\n\"\n";
      if (elf) {
        s << "    \".hidden " << symbol(i) << "\\n\"\n"
          << "    \".type " << symbol(i) << ", @object\\n\"\n";
      }
      s << "    \"" << symbol(i) << ":\\n\"\n"
        << "    \".incbin \\\"" << entries[i].stream_name << "\\\"\\n\"\n";
      if (elf) s << "    \".size " << symbol(i) << ", . - " << symbol(i) << "\\n\"\n";
    }
    s << (elf ? "    \".popsection\\n\");\n" : "    \".text\\n\");\n");
  };
  s << "#ifdef _WIN32\n";
  data_block(false);
  s << "#define TALVO_BUNDLE_SYMBOL extern\n"
    << "#else\n";
  data_block(true);
  s << "#define TALVO_BUNDLE_SYMBOL __attribute__((visibility(\"hidden\"))) extern\n"
    << "#endif\n\n";

  s << "extern \"C\" {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    s << "TALVO_BUNDLE_SYMBOL const unsigned char " << symbol(i) << "[];\n";
  }
  s << "}\n\nnamespace {\n\n"
    << "// Each row ends with the digest of the file it came from, so that a\n"
    << "// changed file changes this source and the object is built again.\n"
    << "const AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    s << "    {" << cpp_literal(e.key) << ", {" << symbol(i) << ", " << e.stream_size << "}, "
      << e.original_size << ", AssetStorage::" << (e.as_is ? "as_is" : "brotli") << "},  // "
      << hex(e.digest) << "\n";
  }
  s << "};\n\n}  // namespace\n\n"
    << "AssetBundle " << function << "() { return kEntries; }\n";
  return s.str();
}

void run(const fs::path& page_dir, const fs::path& out_dir, const std::string& function) {
  const fs::path streams = fs::absolute(out_dir / "streams");
  fs::create_directories(streams);

  std::vector<Entry> entries;
  for (const auto& [key, path] : page_files(page_dir)) {
    const std::string content = read_file(path);
    Entry entry;
    entry.key = key;
    entry.digest = fnv1a(content, fnv1a(std::to_string(kSettingsVersion)));
    entry.original_size = content.size();
    // The name's extension records the choice, so a reused stream keeps it.
    const std::string name = hex(entry.digest);
    std::error_code missing;
    if (!fs::exists(streams / (name + ".br"), missing) &&
        !fs::exists(streams / (name + ".bin"), missing)) {
      const std::string stream = is_sound(key) ? std::string() : compress(content);
      if (!is_sound(key) && worth_compressing(content.size(), stream.size())) {
        write_whole(streams / (name + ".br"), stream);
      } else {
        write_whole(streams / (name + ".bin"), content);
      }
    }
    entry.as_is = fs::exists(streams / (name + ".bin"), missing);
    entry.stream_name = name + (entry.as_is ? ".bin" : ".br");
    entry.stream_size = fs::file_size(streams / entry.stream_name);
    entries.push_back(std::move(entry));
  }

  // Streams of files that are gone or changed, and whatever else an earlier
  // run left behind.
  for (const fs::directory_entry& item : fs::directory_iterator(streams)) {
    const std::string name = item.path().filename().string();
    const bool in_use = std::any_of(entries.begin(), entries.end(),
                                    [&](const Entry& e) { return e.stream_name == name; });
    if (!in_use) fs::remove(item.path());
  }
  write_if_changed(out_dir / "bundle.cpp",
                   bundle_source(entries, function, fs::absolute(page_dir)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: asset_bundler <page-dir> <output-dir> <function-name>\n");
    return 2;
  }
  try {
    run(argv[1], argv[2], argv[3]);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "asset_bundler: %s\n", failure.message.c_str());
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::fprintf(stderr, "asset_bundler: %s\n", error.what());
    return 1;
  }
  return 0;
}
