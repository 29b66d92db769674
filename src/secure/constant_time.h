// Comparing secrets without telling by the time taken how much of them
// matched: a page that may guess the bridge's token learns nothing from how
// fast a wrong guess is refused.
#pragma once

#include <string_view>

namespace keyloom::secure {

// Whether `a` and `b` are the same bytes. The time depends on the length
// only, never on where they differ; texts of different lengths differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace keyloom::secure
