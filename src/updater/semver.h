// Semantic versions (SemVer 2.0.0): strict parsing, writing and ordering.
// The update check orders releases with them and the signature check compares
// the signed version with the announced one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build-metadata identifiers, in order

  // "major.minor.patch[-pre][+build]"
  std::string to_string() const;
  friend bool operator==(const Version&, const Version&) = default;
};

// Strict SemVer 2.0.0 without a leading "v" (callers strip it first); the
// error names the text and what is wrong with it.
Result<Version> parse_version(std::string_view text);

// SemVer 2.0.0 precedence (build metadata ignored): <0, 0 or >0.
int compare_precedence(const Version& a, const Version& b);

// Precedence, then build metadata compared identifier by identifier the same
// way as pre-release identifiers (a shorter list below a longer one with the
// same start). Zero only for equal versions.
int compare_versions(const Version& a, const Version& b);

// Drops any number of leading 'v' characters.
std::string_view strip_leading_v(std::string_view text);

}  // namespace keyloom::updater
