#pragma once

// Each test process analyses copies of its own of the test databases: an
// attachment, embedded or through a server, rewrites a database's header and
// a transaction-inventory page, and another process copying the file at that
// moment would get a header and pages that do not match. The shared files
// are only ever read, to be copied. A copy that cannot be made fails the test
// that asked for it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/header_page.hpp"
#include "command_output.hpp"

namespace kestrune::testing {

namespace database_copies_detail {

inline constexpr std::size_t k_page_size_at = 16;
inline constexpr std::size_t k_header_end_at = 66;
inline constexpr char k_continuation_entry = 2;

inline std::uint16_t word_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

inline void put_word(std::string& bytes, std::size_t at, std::size_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline std::string header_page(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string page(analysis::k_header_read_bytes, '\0');
  if (!in.read(page.data(), static_cast<std::streamsize>(page.size()))) return {};
  page.resize(word_at(page, k_page_size_at));
  in.seekg(0);
  if (page.empty() || !in.read(page.data(), static_cast<std::streamsize>(page.size()))) return {};
  return page;
}

inline std::span<const std::byte> bytes_of(const std::string& page) {
  return std::as_bytes(std::span(page.data(), page.size()));
}

// The continuation file that the header page of `file` names; empty for none.
inline std::string continuation_of(const std::filesystem::path& file) {
  const std::string page = header_page(file);
  if (page.empty()) return {};
  const analysis::HeaderFields fields = analysis::header_fields(bytes_of(page));
  const auto layout = analysis::header_layout(fields.ods_version);
  if (!layout) return {};
  return analysis::header_entries(bytes_of(page), *layout)
      .next_file.value_or("");
}

// Has the header page of `file` name `next` as its continuation file instead
// of the one it names, moving the entries after it and the end of the list.
inline bool rename_continuation(const std::filesystem::path& file, const std::string& next) {
  std::string page = header_page(file);
  const std::string old_name = continuation_of(file);
  if (page.empty() || old_name.empty() || next.size() > 255) return false;
  const std::string old_entry =
      std::string{k_continuation_entry, static_cast<char>(old_name.size())} + old_name;
  const std::string new_entry =
      std::string{k_continuation_entry, static_cast<char>(next.size())} + next;
  const std::size_t at = page.find(old_entry);
  const std::size_t end = word_at(page, k_header_end_at);  // where the end entry stands
  if (at == std::string::npos || end >= page.size()) return false;
  std::string entries =
      new_entry + page.substr(at + old_entry.size(), end + 1 - at - old_entry.size());
  if (at + entries.size() > page.size()) return false;
  std::fill(page.begin() + static_cast<std::ptrdiff_t>(at),
            page.begin() + static_cast<std::ptrdiff_t>(end + 1), '\0');
  page.replace(at, entries.size(), entries);
  put_word(page, k_header_end_at, at + entries.size() - 1);
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return out.good();
}

}  // namespace database_copies_detail

// This process's own copies of the embedded test databases, made on first use
// in a folder that goes when the process ends. A database that runs on into
// continuation files is copied with them, its copy naming the copies.
class PrivateDatabaseCopies {
 public:
  PrivateDatabaseCopies() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrune-testdb-XXXXXX").string();
    m_folder_made = ::mkdtemp(pattern.data()) != nullptr;
    m_folder = pattern;
  }
  PrivateDatabaseCopies(const PrivateDatabaseCopies&) = delete;
  PrivateDatabaseCopies& operator=(const PrivateDatabaseCopies&) = delete;
  ~PrivateDatabaseCopies() {
    std::error_code ignored;
    if (m_folder_made) std::filesystem::remove_all(m_folder, ignored);
  }

  // The path of this process's copy of `source_folder/name`. Nothing is there
  // when the database is missing (the caller then finds it missing); a copy
  // that cannot be made fails the current test.
  std::string of(const std::filesystem::path& source_folder, std::string_view name) {
    namespace fs = std::filesystem;
    const std::scoped_lock lock(m_mutex);
    const fs::path copy = m_folder / std::string(name);
    if (m_copied.contains(copy) || !fs::exists(source_folder / std::string(name)))
      return copy.string();
    if (!m_folder_made) {
      ADD_FAILURE() << "no folder for this process's copies of the test databases";
      return copy.string();
    }
    fs::path from = source_folder / std::string(name);
    fs::path to = copy;
    while (true) {
      std::error_code failed;
      if (!m_copied.contains(to) && !fs::copy_file(from, to, failed)) {
        fs::remove(to, failed);
        ADD_FAILURE() << "could not copy " << from << " to " << to;
        return copy.string();
      }
      m_copied.insert(to);
      const std::string next = database_copies_detail::continuation_of(from);
      if (next.empty()) break;
      const fs::path next_copy = m_folder / fs::path(next).filename();
      if (!database_copies_detail::rename_continuation(to, next_copy.string())) {
        ADD_FAILURE() << "could not have " << to << " name " << next_copy;
        return copy.string();
      }
      from = next;
      to = next_copy;
    }
    return copy.string();
  }

 private:
  std::filesystem::path m_folder;
  bool m_folder_made = false;
  std::set<std::filesystem::path> m_copied;
  std::mutex m_mutex;
};

// This process's own copies of a server's test databases, made on first use
// in a folder beside them with the same owner, and removed when the process
// ends. `tool` runs commands where the server sees its files (none: here).
class ServerDatabaseCopies {
 public:
  ServerDatabaseCopies(std::string data_folder, std::string tool)
      : m_data_folder(std::move(data_folder)), m_tool(std::move(tool)) {
    m_folder = (std::filesystem::path(m_data_folder) / ("test-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(std::random_device{}())))
                   .string();
  }
  ServerDatabaseCopies(const ServerDatabaseCopies&) = delete;
  ServerDatabaseCopies& operator=(const ServerDatabaseCopies&) = delete;
  ~ServerDatabaseCopies() {
    if (m_folder_made) run_command(m_tool + " rm -rf " + shell_quote(m_folder));
  }

  // The path, as the server sees it, of this process's copy of the server's
  // `name`; a copy that cannot be made fails the current test.
  std::string of(std::string_view name) {
    const std::scoped_lock lock(m_mutex);
    const std::string copy = in_folder(name);
    if (m_copied.contains(copy) || !m_folder_made) return copy;
    const std::string source = (std::filesystem::path(m_data_folder) / std::string(name)).string();
    if (const auto copied = run_tool("cp -p " + shell_quote(source) + " " + shell_quote(copy));
        copied.status != 0) {
      ADD_FAILURE() << "could not copy " << source << " to " << copy << ": " << copied.out;
      return copy;
    }
    m_copied.insert(copy);
    return copy;
  }

  // The path, as the server sees it, for a file of `name` that the test makes
  // itself in this process's folder.
  std::string place(std::string_view name) {
    const std::scoped_lock lock(m_mutex);
    return in_folder(name);
  }

 private:
  // The path of `name` in this process's folder, made first when needed; while
  // there is no folder, each call fails the current test.
  std::string in_folder(std::string_view name) {
    if (!m_folder_made && !m_folder_failure) {
      // The server runs as the owner of its folder and must reach the copies.
      const auto made = run_tool("mkdir -m 0770 " + shell_quote(m_folder) + " && " + m_tool +
                                 " chown --reference=" + shell_quote(m_data_folder) + " " +
                                 shell_quote(m_folder));
      m_folder_made = made.status == 0;
      if (!m_folder_made) {
        m_folder_failure = made.out;
        run_tool("rm -rf " + shell_quote(m_folder));
      }
    }
    if (m_folder_failure)
      ADD_FAILURE() << "could not make " << m_folder
                    << " for this process's copies: " << *m_folder_failure;
    return (std::filesystem::path(m_folder) / std::string(name)).string();
  }

  CommandResult run_tool(const std::string& command) const {
    return run_command(m_tool + " " + command + " 2>&1");
  }

  std::string m_data_folder;
  std::string m_tool;
  std::string m_folder;
  bool m_folder_made = false;
  std::optional<std::string> m_folder_failure;
  std::set<std::string> m_copied;
  std::mutex m_mutex;
};

}  // namespace kestrune::testing
