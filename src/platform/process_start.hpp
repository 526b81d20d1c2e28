#pragma once

namespace kestrune::platform {

// Whether standard output, as the process was started, can take writes: open,
// and for writing. Asked before attach_closed_standard_streams, which would
// make a closed one look writable.
bool standard_output_writable();

// Points each of descriptors 0, 1 and 2 that is closed at /dev/null, so that
// the next file anybody opens (the database engine's lock files, for one)
// cannot take its place and receive what is meant for the standard streams.
void attach_closed_standard_streams();

// A write to a pipe whose reader has gone fails with an error instead of
// ending the process.
void ignore_broken_pipes();

}  // namespace kestrune::platform
