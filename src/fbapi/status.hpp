#pragma once

#include <array>
#include <string>

#include "fbapi/client_abi.hpp"

namespace kestrune::fbapi {

struct FbClient;

// Filled by every entry point but fb_interpret; cleared before first use.
using StatusVector = std::array<abi::ISC_STATUS, abi::ISC_STATUS_LENGTH>;

// A call failed when word 0 is 1 and word 1 (the error code) is not 0.
bool call_failed(const StatusVector& status);

// The library's messages for the vector joined with " / ", or
// "erro Firebird (codigo N)" when it has none.
std::string status_text(const FbClient& client, const StatusVector& status);

}  // namespace kestrune::fbapi
