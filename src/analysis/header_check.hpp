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
// page order. Fails with "{path}: …" naming the field, for any field of the
// header that the engine's header statistics or its attach follow before they
// look at it and that would have them read for ever, wait on themselves,
// crash, load code from elsewhere or read another database's file as this
// one's: the page size against the page after the header, the variable
// entries and the header pages they overflow into, the first pointer page of
// the list of pages, the crypt plugin's entries and name, and each
// continuation file with the last page before it and what its own header
// says it is. A page the header points at past the end of the file is left
// to the engine, which reports a file cut short.
std::expected<std::vector<std::string>, std::string> check_header_fields(
    std::string path, platform::SequentialFile file, std::vector<std::byte> header,
    const HeaderLayout& layout);

}  // namespace kestrune::analysis
