#pragma once

// The part of Firebird's public C interface that we call, declared here so the
// client library is needed only at run time. Layouts and values follow the
// 64-bit Linux build of the interface: handles are 32-bit unsigned, status
// words are pointer-sized (64-bit), ISC_LONG is 32-bit.

#include <cstddef>
#include <cstdint>

namespace kestrune::fbapi::abi {

using ISC_STATUS = std::intptr_t;
using ISC_LONG = std::int32_t;
using ISC_SHORT = std::int16_t;
using ISC_USHORT = std::uint16_t;
using ISC_SCHAR = char;
using FB_API_HANDLE = std::uint32_t;
using isc_db_handle = FB_API_HANDLE;
using isc_tr_handle = FB_API_HANDLE;
using isc_stmt_handle = FB_API_HANDLE;
using isc_svc_handle = FB_API_HANDLE;
using isc_blob_handle = FB_API_HANDLE;
using isc_resv_handle = ISC_LONG;

// A BLOB id as a statement returns it in its 8-byte output buffer.
struct ISC_QUAD {
  ISC_LONG gds_quad_high;
  std::uint32_t gds_quad_low;
};
static_assert(sizeof(ISC_QUAD) == 8);

static_assert(sizeof(ISC_STATUS) == 8, "status words are 64-bit on the supported targets");

inline constexpr int ISC_STATUS_LENGTH = 20;

// fb_shutdown's reason: the application is ending.
inline constexpr int fb_shutrsn_app_stopped = -3;

struct XSQLVAR {
  ISC_SHORT sqltype;
  ISC_SHORT sqlscale;
  ISC_SHORT sqlsubtype;
  ISC_SHORT sqllen;
  ISC_SCHAR* sqldata;
  ISC_SHORT* sqlind;
  ISC_SHORT sqlname_length;
  ISC_SCHAR sqlname[32];
  ISC_SHORT relname_length;
  ISC_SCHAR relname[32];
  ISC_SHORT ownname_length;
  ISC_SCHAR ownname[32];
  ISC_SHORT aliasname_length;
  ISC_SCHAR aliasname[32];
};

struct XSQLDA {
  ISC_SHORT version;
  ISC_SCHAR sqldaid[8];
  ISC_LONG sqldabc;
  ISC_SHORT sqln;
  ISC_SHORT sqld;
  XSQLVAR sqlvar[1];
};

static_assert(sizeof(XSQLVAR) == 160);
static_assert(sizeof(XSQLDA) == 184);

// Bytes a descriptor with n column slots occupies.
constexpr std::size_t XSQLDA_LENGTH(std::size_t n) {
  return sizeof(XSQLDA) + (n - 1) * sizeof(XSQLVAR);
}

inline constexpr ISC_SHORT SQLDA_VERSION1 = 1;
inline constexpr ISC_SHORT SQL_VARYING = 448;
inline constexpr ISC_SHORT SQL_TEXT = 452;
inline constexpr ISC_SHORT SQL_BLOB = 520;
inline constexpr ISC_SHORT SQL_INT64 = 580;
inline constexpr unsigned short SQL_DIALECT_V6 = 3;
inline constexpr unsigned short DSQL_drop = 2;
inline constexpr ISC_STATUS k_fetch_end = 100;

// BLOB parameter buffer and the two codes isc_get_segment answers with data
// or at the end besides 0.
inline constexpr std::uint8_t isc_bpb_version1 = 1;
inline constexpr std::uint8_t isc_bpb_target_type = 2;
inline constexpr std::uint8_t isc_blob_untyped = 0;
inline constexpr ISC_STATUS isc_segment = 335544366;
inline constexpr ISC_STATUS isc_segstr_eof = 335544367;

// Database parameter buffer.
inline constexpr std::uint8_t isc_dpb_version1 = 1;
inline constexpr std::uint8_t isc_dpb_no_garbage_collect = 16;
inline constexpr std::uint8_t isc_dpb_user_name = 28;
inline constexpr std::uint8_t isc_dpb_password = 29;
inline constexpr std::uint8_t isc_dpb_lc_ctype = 48;
inline constexpr std::uint8_t isc_dpb_utf8_filename = 77;

// Transaction parameter buffer.
inline constexpr std::uint8_t isc_tpb_version3 = 3;
inline constexpr std::uint8_t isc_tpb_wait = 6;
inline constexpr std::uint8_t isc_tpb_read = 8;
inline constexpr std::uint8_t isc_tpb_read_committed = 15;
inline constexpr std::uint8_t isc_tpb_rec_version = 17;

// Services: attach buffer, start buffer and query items.
inline constexpr std::uint8_t isc_spb_current_version = 2;
inline constexpr std::uint8_t isc_spb_version = isc_spb_current_version;
inline constexpr std::uint8_t isc_spb_user_name = isc_dpb_user_name;
inline constexpr std::uint8_t isc_spb_password = isc_dpb_password;
inline constexpr std::uint8_t isc_spb_dbname = 106;
inline constexpr std::uint8_t isc_spb_options = 108;
inline constexpr std::uint8_t isc_spb_utf8_filename = 118;
inline constexpr std::uint8_t isc_action_svc_db_stats = 11;
inline constexpr std::uint32_t isc_spb_sts_data_pages = 0x01;
inline constexpr std::uint32_t isc_spb_sts_hdr_pages = 0x04;
inline constexpr std::uint32_t isc_spb_sts_idx_pages = 0x08;
inline constexpr std::uint32_t isc_spb_sts_record_versions = 0x20;
inline constexpr std::uint8_t isc_info_end = 1;
inline constexpr std::uint8_t isc_info_truncated = 2;
inline constexpr std::uint8_t isc_info_error = 3;
inline constexpr std::uint8_t isc_info_data_not_ready = 4;
inline constexpr std::uint8_t isc_info_svc_to_eof = 63;
inline constexpr std::uint8_t isc_info_svc_timeout = 64;

extern "C" {
using isc_attach_database_fn = ISC_STATUS (*)(ISC_STATUS*, short, const ISC_SCHAR*, isc_db_handle*,
                                              short, const ISC_SCHAR*);
using isc_detach_database_fn = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*);
// Variadic: per database a handle address, an int TPB length and the TPB.
using isc_start_transaction_fn = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, short, ...);
using isc_rollback_transaction_fn = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*);
using isc_dsql_allocate_statement_fn = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*,
                                                      isc_stmt_handle*);
using isc_dsql_prepare_fn = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                                           unsigned short, const ISC_SCHAR*, unsigned short,
                                           XSQLDA*);
using isc_dsql_describe_fn = ISC_STATUS (*)(ISC_STATUS*, isc_stmt_handle*, unsigned short, XSQLDA*);
using isc_dsql_execute_fn = ISC_STATUS (*)(ISC_STATUS*, isc_tr_handle*, isc_stmt_handle*,
                                           unsigned short, const XSQLDA*);
using isc_dsql_fetch_fn = ISC_STATUS (*)(ISC_STATUS*, isc_stmt_handle*, unsigned short,
                                         const XSQLDA*);
using isc_dsql_free_statement_fn = ISC_STATUS (*)(ISC_STATUS*, isc_stmt_handle*, unsigned short);
using isc_service_attach_fn = ISC_STATUS (*)(ISC_STATUS*, unsigned short, const ISC_SCHAR*,
                                             isc_svc_handle*, unsigned short, const ISC_SCHAR*);
using isc_service_detach_fn = ISC_STATUS (*)(ISC_STATUS*, isc_svc_handle*);
using isc_service_start_fn = ISC_STATUS (*)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                            unsigned short, const ISC_SCHAR*);
using isc_service_query_fn = ISC_STATUS (*)(ISC_STATUS*, isc_svc_handle*, isc_resv_handle*,
                                            unsigned short, const ISC_SCHAR*, unsigned short,
                                            const ISC_SCHAR*, unsigned short, ISC_SCHAR*);
using fb_interpret_fn = ISC_LONG (*)(ISC_SCHAR*, unsigned int, const ISC_STATUS**);
using isc_open_blob2_fn = ISC_STATUS (*)(ISC_STATUS*, isc_db_handle*, isc_tr_handle*,
                                         isc_blob_handle*, ISC_QUAD*, ISC_USHORT,
                                         const unsigned char*);
using isc_get_segment_fn = ISC_STATUS (*)(ISC_STATUS*, isc_blob_handle*, unsigned short*,
                                          unsigned short, ISC_SCHAR*);
using isc_close_blob_fn = ISC_STATUS (*)(ISC_STATUS*, isc_blob_handle*);
// Timeout in milliseconds (0: wait as long as it takes) and the reason code.
using fb_shutdown_fn = int (*)(unsigned int, int);
}

}  // namespace kestrune::fbapi::abi
