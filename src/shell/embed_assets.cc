// Build-time tool: compresses the page files and icons with Brotli and writes
// a C++ source with the asset tables the shell serves from, plus the
// content-security hash of every script file.
//
//   embed_assets OUT.cc NAMESPACE DIST_DIR --page /index.html ... --icon /32x32.png=FILE ...
//
// The generated source defines, in NAMESPACE,
//   const keyloom::shell::AssetTable& embedded_page_assets();
//   const keyloom::shell::AssetTable& embedded_icon_assets();
#include <brotli/encode.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Input {
  std::string path;  // request path
  std::string file;  // where to read it
};

bool read_file(const std::string& file, std::string* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return static_cast<bool>(in) || in.eof();
}

std::string content_type(const std::string& path) {
  auto ends = [&](const char* ext) { return path.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

std::string compress(const std::string& bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 64;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool write_table(std::ostream& out, const std::string& name, const std::vector<Input>& inputs,
                 bool hash_scripts) {
  std::vector<std::string> hashes;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string bytes;
    if (!read_file(inputs[i].file, &bytes)) {
      std::cerr << "embed_assets: cannot read " << inputs[i].file << "\n";
      return false;
    }
    const std::string packed = compress(bytes);
    if (packed.empty() && !bytes.empty()) {
      std::cerr << "embed_assets: cannot compress " << inputs[i].file << "\n";
      return false;
    }
    if (hash_scripts && content_type(inputs[i].path) == "text/javascript") {
      hashes.push_back(script_hash(bytes));
    }
    out << "const unsigned char " << name << "_data_" << i << "[] = {";
    for (std::size_t j = 0; j < packed.size(); ++j) {
      if (j % 20 == 0) out << "\n ";
      out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(packed[j])) << ',';
    }
    if (packed.empty()) out << " 0";
    out << "\n};\n";
    out << "constexpr std::size_t " << name << "_stored_" << i << " = " << packed.size() << ";\n";
    out << "constexpr std::size_t " << name << "_size_" << i << " = " << bytes.size() << ";\n";
  }
  out << "const keyloom::shell::EmbeddedAsset " << name << "_entries[] = {\n";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    out << "  {" << quoted(inputs[i].path) << ", " << quoted(content_type(inputs[i].path)) << ", "
        << name << "_data_" << i << ", " << name << "_stored_" << i << ", " << name << "_size_" << i
        << "},\n";
  }
  if (inputs.empty()) out << "  {\"\", \"\", nullptr, 0, 0},\n";
  out << "};\n";
  out << "const keyloom::shell::AssetTable& " << name << "() {\n"
      << "  static const keyloom::shell::AssetTable table{\n"
      << "    std::span<const keyloom::shell::EmbeddedAsset>(" << name << "_entries, "
      << inputs.size() << "),\n    {";
  for (const std::string& h : hashes) out << quoted(h) << ", ";
  out << "},\n    {},\n  };\n  return table;\n}\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A program of its own, run by the build: it starts libsodium itself and
  // shares nothing with the program's code.
  if (argc < 4 || sodium_init() < 0) {
    std::cerr
        << "usage: embed_assets OUT.cc NAMESPACE DIST_DIR [--page PATH]... [--icon PATH=FILE]...\n";
    return 2;
  }
  const std::string out_file = argv[1];
  const std::string ns = argv[2];
  const std::string dist = argv[3];
  std::vector<Input> pages, icons;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string kind = argv[i];
    const std::string value = argv[i + 1];
    if (kind == "--page") {
      pages.push_back({value, dist + value});
    } else if (kind == "--icon") {
      const auto eq = value.find('=');
      if (eq == std::string::npos) {
        std::cerr << "embed_assets: --icon wants PATH=FILE\n";
        return 2;
      }
      icons.push_back({value.substr(0, eq), value.substr(eq + 1)});
    } else {
      std::cerr << "embed_assets: unknown option " << kind << "\n";
      return 2;
    }
  }
  std::ostringstream code;
  code << "// Generated by embed_assets at build time; do not edit.\n"
       << "#include <cstddef>\n#include <span>\n#include \"shell/assets.h\"\n\n"
       << "namespace " << ns << " {\nnamespace {\n";
  std::ostringstream tables;
  if (!write_table(tables, "page_assets", pages, true) ||
      !write_table(tables, "icon_assets", icons, false)) {
    return 1;
  }
  // The data arrays stay file-local; only the two accessors are visible.
  std::string body = tables.str();
  code << body;
  code << "}  // namespace\n";
  code << "const keyloom::shell::AssetTable& embedded_page_assets() { return page_assets(); }\n"
       << "const keyloom::shell::AssetTable& embedded_icon_assets() { return icon_assets(); }\n"
       << "}  // namespace " << ns << "\n";
  std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
  out << code.str();
  out.close();
  if (!out) {
    std::cerr << "embed_assets: cannot write " << out_file << "\n";
    return 1;
  }
  return 0;
}
