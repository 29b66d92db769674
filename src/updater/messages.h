// The update's failures in the user's words, each with the detail after it:
// "{what went wrong and what to do}（{detail}）". The page puts "更新失败："
// before them.
#pragma once

#include <string>
#include <vector>

#include "updater/update_check.h"

namespace keyloom::updater {

// The download was answered with a status outside 200 to 299.
std::string download_status_failure(long status, const std::string& detail);
// The downloaded bytes do not carry a valid signature of the release key.
std::string signature_failure(const std::string& detail);
// The downloaded file is not an installer or an archive that holds one.
std::string archive_failure(const std::string& detail);
// The check failed with `error`; `failures` are the endpoints' reasons, of
// which the last one says why (no failures: `error` as it is).
std::string check_failure(const std::string& error, const std::vector<EndpointFailure>& failures);

}  // namespace keyloom::updater
