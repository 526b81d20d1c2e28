#pragma once

namespace kestrune::platform {

// Points each of descriptors 0, 1 and 2 that is closed at /dev/null, so that
// the next file anybody opens (the database engine's lock files, for one)
// cannot take its place and receive what is meant for the standard streams.
void attach_closed_standard_streams();

// A write to a pipe whose reader has gone fails with an error instead of
// ending the process.
void ignore_broken_pipes();

}  // namespace kestrune::platform
