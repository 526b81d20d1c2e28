#pragma once

#include "analysis/progress.hpp"
#include "fbapi/stats_reply.hpp"

namespace kestrune::analysis {

// For the header fetch: goes on until a cancel is requested.
fbapi::ReplyWatcher until_cancelled();

// For the full fetch: reports stage "gstat" with the bytes received so far,
// then goes on until a cancel is requested.
fbapi::ReplyWatcher reporting_until_cancelled(const ProgressSink& sink);

}  // namespace kestrune::analysis
