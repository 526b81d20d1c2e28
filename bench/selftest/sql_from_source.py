#!/usr/bin/env python3
"""Prints the SQL that the analysis sends, read from its C++ sources, so the
benchmark's isql-fb script runs exactly the same statements as the program.

Usage (SRC is the repository's src folder):
  sql_from_source.py list SRC                  the BLOB column listing
  sql_from_source.py measure SRC               one count/sum statement per column
  sql_from_source.py sample SRC OFFSET LENGTH  one duplicate-scan sampling statement
                                               per column
Columns come on standard input, one "TABLE<tab>COLUMN" a line.
"""
import ast
import re
import sys

# Adjacent C++ string literals, as the sources split long statements.
LITERALS = r'((?:"(?:[^"\\]|\\.)*"\s*)+)'


def literal_after(path, anchor):
    text = open(path, encoding="utf-8").read()
    found = re.search(anchor + r"\s*" + LITERALS, text)
    if not found:
        sys.exit(f"sql_from_source: no SQL text after /{anchor}/ in {path}")
    return "".join(ast.literal_eval(part) for part in re.findall(r'"(?:[^"\\]|\\.)*"', found.group(1)))


def quote_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def apply_format(template, args):
    """The subset of fmt's syntax the statements use: {} and {N}."""
    next_index = 0

    def replace(match):
        nonlocal next_index
        if match.group(1):
            return str(args[int(match.group(1))])
        value = args[next_index]
        next_index += 1
        return str(value)

    return re.sub(r"\{(\d*)\}", replace, template)


def columns():
    for line in sys.stdin:
        line = line.rstrip("\n")
        if line:
            table, column = line.split("\t")
            yield table, column


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    command, src = argv[1], argv[2]
    blob_columns = f"{src}/analysis/blob_columns.cpp"
    duplicate_scan = f"{src}/analysis/duplicate_scan.cpp"
    if command == "list":
        print(literal_after(blob_columns, r"k_list_sql\s*=") + ";")
    elif command == "measure":
        template = literal_after(blob_columns, r"std::string measure_sql\([^)]*\)\s*\{\s*return fmt::format\(")
        for table, column in columns():
            print(apply_format(template, [quote_identifier(column), quote_identifier(table)]) + ";")
    elif command == "sample" and len(argv) == 5:
        template = literal_after(duplicate_scan, r"std::string sample_sql\([^)]*\)\s*\{\s*return fmt::format\(")
        offset, length = int(argv[3]), int(argv[4])
        for table, column in columns():
            print(apply_format(template, [quote_identifier(column), offset, length, quote_identifier(table)]) + ";")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
