// Small helpers for the updater tests: a temporary directory removed at the
// end, whole-file reads and writes and running a program (tests/support), and
// base64 encoding (libsodium's, independent of the decoder under test).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_system.h"

namespace keyloom::updater::testing {

using test_support::read_file;
using test_support::run_program;
using test_support::TempDir;
using test_support::write_file;

std::string base64_encode(std::string_view bytes);

}  // namespace keyloom::updater::testing
