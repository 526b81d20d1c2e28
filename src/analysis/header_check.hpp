#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "analysis/header_page.hpp"
#include "platform/sequential_file.hpp"

namespace kestrune::analysis {

// The files of the database whose first file is `path`, open as `file`, with
// `header` its whole header page in `layout` (of a page size some version
// uses): that file, then the continuation files its header pages name, in
// page order. Fails with "{path}: …" naming the field and what it holds, for
// any field that the engine's header statistics or its attach follow before
// they look at it and that would have them read for ever, wait on
// themselves, crash, load code from elsewhere or read pages of another file
// as this database's: the page size against the page after the header, the
// variable entries and the header pages they overflow into, the file names
// they hold, a shadow that the engine still keeps as a copy, each
// continuation file with the last page of the file before it and what its
// own header says of its page size and first page, the list of pages
// followed through its pointer pages in whichever file holds them, and the
// crypt plugin's entries and name. A page that the header points at past the
// end of every file is left to the engine, which reports a file cut short.
std::expected<std::vector<std::string>, std::string> check_header_fields(
    std::string path, platform::SequentialFile file, std::vector<std::byte> header,
    const HeaderLayout& layout);

}  // namespace kestrune::analysis
