#pragma once

// Databases of several files made every way Firebird makes them, by the
// engine's own tools: created with three files, restored by gbak into three,
// grown by a file added later, and shadows of two to five files activated as
// a DBA does once the database is lost. Firebird writes the middle files of a
// shadow with the place of the file added after them, and the header check
// must take each of these databases whole.

#include <cstddef>
#include <string>

#include "command_output.hpp"

namespace kestrune::testing {

struct MultiFileDatabase {
  const char* first;  // the file to give, in the recipe's folder
  std::size_t files;
  int rows;  // of table T
};

inline constexpr MultiFileDatabase k_multi_file_databases[] = {
    {"db.fdb", 3, 4000},  {"restored.fdb", 3, 4000}, {"grown.fdb", 2, 8000}, {"s2.shd1", 2, 4000},
    {"s3.shd1", 3, 4000}, {"s4.shd1", 4, 4000},      {"s5.shd1", 5, 4000},
};

// A copy of the first file of the three-file shadow taken while it was still
// a shadow: the engine keeps writing such a file as a copy of its database.
inline constexpr const char* k_active_shadow = "active.shd1";

// Bash, run with the folder (absent before, its parent writable) as its first
// argument, with the isql-fb, gfix and gbak found first on PATH.
inline constexpr const char* k_multi_file_recipe = R"RECIPE(set -e
d=$1
mkdir -p "$d"
cd "$d"
sql() { isql-fb -q -b -user SYSDBA "$@"; }
fill() {
  echo "set term ^; execute block as declare i int = $1; begin
    while (i < $2) do begin insert into t values (:i, lpad(:i, 200, 'x')); i = i + 1; end
  end^ set term ;^ commit;"
}
{
  echo "create database '$d/db.fdb' page_size 4096 length 300 file '$d/db.fdb2' length 100"
  echo "  file '$d/db.fdb3';"
  echo "create table t (id int primary key, s varchar(200)); commit;"
  fill 0 4000
  echo "create shadow 1 '$d/s2.shd1' length 100 file '$d/s2.shd2';"
  echo "create shadow 2 '$d/s3.shd1' length 100 file '$d/s3.shd2' length 100 file '$d/s3.shd3';"
  echo "create shadow 3 '$d/s4.shd1' length 100 file '$d/s4.shd2' length 100 file '$d/s4.shd3'"
  echo "  length 100 file '$d/s4.shd4';"
  echo "create shadow 4 '$d/s5.shd1' length 100 file '$d/s5.shd2' length 100 file '$d/s5.shd3'"
  echo "  length 100 file '$d/s5.shd4' length 100 file '$d/s5.shd5';"
  echo "commit;"
} | sql
cp s3.shd1 active.shd1
for n in 2 3 4 5; do gfix -activate -user SYSDBA "$d/s$n.shd1"; done
gbak -b -user SYSDBA "$d/db.fdb" "$d/db.fbk"
gbak -c -user SYSDBA "$d/db.fbk" "$d/restored.fdb" 300 "$d/restored.fdb2" 100 "$d/restored.fdb3"
{
  echo "create database '$d/grown.fdb' page_size 4096;"
  echo "create table t (id int primary key, s varchar(200)); commit;"
  fill 0 4000
} | sql
pages=$(($(stat -c %s grown.fdb) / 4096))
echo "alter database add file '$d/grown.fdb2' starting at $((pages + 1)); commit;" | sql grown.fdb
fill 4000 8000 | sql grown.fdb
)RECIPE";

// Makes the databases in `folder` with the tools that `prefix` runs (an
// environment, or a command that runs its arguments elsewhere).
inline CommandResult make_multi_file_databases(const std::string& prefix,
                                               const std::string& folder) {
  return run_command(prefix + " bash -s " + shell_quote(folder) + " <<'RECIPE' 2>&1\n" +
                     k_multi_file_recipe + "RECIPE\n");
}

}  // namespace kestrune::testing
