#pragma once

namespace kestrune::platform {

// Marks every descriptor open now, except the standard streams, to be closed
// in any program this process starts. The database engine opens its files
// (the database, its lock files) without that mark, and a program started
// meanwhile, such as the web view's page process, would keep them open for
// its whole life: the database would stay locked against the engine itself.
void keep_descriptors_from_new_programs();

}  // namespace kestrune::platform
