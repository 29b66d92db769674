// Downloads one URL through the update facility's download into memory and
// prints the byte count and the number of progress events; bench/download_mem.sh
// runs it under /usr/bin/time to measure peak memory against the file size.
// Usage: download_main URL [CA_FILE]
#include <cstdio>
#include <cstdint>
#include <string>

#include "updater/download.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [CA_FILE]\n", argv[0]);
    return 2;
  }
  keyloom::updater::Update update;
  update.download_url = argv[1];
  if (argc > 2) update.ca_file = argv[2];
  update.settings = keyloom::updater::builtin_update_settings();
  std::uint64_t events = 0;
  auto bytes = keyloom::updater::download_unverified_bytes(
      update, {}, [&](const nlohmann::ordered_json&) { ++events; });
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    return 1;
  }
  std::printf("%zu bytes, %llu events\n", bytes->size(), static_cast<unsigned long long>(events));
  return 0;
}
