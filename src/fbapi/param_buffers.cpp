/*
 * Builds the three parameter buffers this program sends by chaining items on a fresh ParamBuffer
 * and ending with finish(). A user name, password or path that is too long comes back as an error
 * that names the value.
 */
#include "fbapi/param_buffers.hpp"

#include "fbapi/param_buffer.hpp"

namespace kestrune::fbapi {
namespace {

// Names for the values in refusal texts, such as "usuario com 300 bytes (maximo 255 bytes)".
constexpr std::string_view k_user = "usuario";
constexpr std::string_view k_password = "senha";
constexpr std::string_view k_path = "caminho da base";

// Action byte, path item header and options item around the path: the whole
// buffer travels with a 16-bit length, so the path gets what they leave.
constexpr std::size_t k_start_overhead = 1 + 3 + 5;

}  // namespace

std::expected<std::string, std::string> build_dpb(std::string_view user,
                                                  std::string_view password) {
  // The fixed "UTF8" character set is 4 bytes long, so that item can never be refused. Only the
  // user name or the password can make this buffer fail.
  return ParamBuffer{}
      .tag(abi::isc_dpb_version1)
      .flag(abi::isc_dpb_utf8_filename)
      .short_text(abi::isc_dpb_user_name, user, k_user)
      .short_text(abi::isc_dpb_password, password, k_password)
      .short_text(abi::isc_dpb_lc_ctype, "UTF8", "conjunto de caracteres")
      .flag(abi::isc_dpb_no_garbage_collect)
      .finish();
}

std::expected<std::string, std::string> build_spb(std::string_view user,
                                                  std::string_view password) {
  // Two version tags open the buffer before the credentials.
  return ParamBuffer{}
      .tag(abi::isc_spb_version)
      .tag(abi::isc_spb_current_version)
      .flag(abi::isc_spb_utf8_filename)
      .short_text(abi::isc_spb_user_name, user, k_user)
      .short_text(abi::isc_spb_password, password, k_password)
      .finish();
}

std::expected<std::string, std::string> build_stats_start(std::string_view path,
                                                          std::uint32_t options) {
  // The path may take 0xFFFF - 9 = 65526 bytes. A 65527-byte path fails with "caminho da base com
  // 65527 bytes (maximo 65526 bytes)".
  return ParamBuffer{}
      .tag(abi::isc_action_svc_db_stats)
      .long_text(abi::isc_spb_dbname, path, k_path, 0xFFFF - k_start_overhead)
      .number(abi::isc_spb_options, options)
      .finish();
}

}  // namespace kestrune::fbapi
