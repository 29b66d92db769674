// Stand-alone signature check for measurements: the same call the update
// facility makes after a download, on a file read whole into memory.
//   verify_main --pubkey B64 --signature B64 --version V FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "updater/signature.h"

namespace {

// Returns 2 so that a script can tell a wrong command line from an unreadable file or a failed
// verification, which both exit with 1.
int usage() {
  std::fputs("usage: verify_main --pubkey B64 --signature B64 --version V FILE\n", stderr);
  return 2;
}

// Takes the size from the end position, so the file must be seekable; a pipe yields false. An
// empty file succeeds with an empty string.
bool read_whole(const char* path, std::string* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<std::size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pubkey, signature, version;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given last, with no value after it, fails the bounds test, is refused as a file
    // name for its leading dashes, and ends in usage. A second file name ends there too.
    if ((a == "--pubkey" || a == "--signature" || a == "--version") && i + 1 < argc) {
      (a == "--pubkey" ? pubkey : a == "--signature" ? signature : version) = argv[++i];
    } else if (file == nullptr && a.rfind("--", 0) != 0) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  // Testing for empty strings catches both an omitted option and one given an empty value.
  if (file == nullptr || pubkey.empty() || signature.empty() || version.empty()) return usage();
  std::string data;
  if (!read_whole(file, &data)) {
    std::fprintf(stderr, "cannot read %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  auto status = keyloom::updater::verify_update(data, signature, pubkey, version, true);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().c_str());
    return 1;
  }
  std::puts("signature and signed version verified");
  return 0;
}
