#!/usr/bin/env python3
"""Generates the C++ records of the local database from one definition file per table.

    generate_tables.py table <definition.table> --out <dir>
        writes <dir>/<stem>.h and <dir>/<stem>.cc: the declaration, row record, change record
        and table descriptor of one table.
    generate_tables.py database <definition.table>... --out <dir>
        writes <dir>/generated_app_database.{h,cc}: the database base class with one lazily
        created descriptor per table, in schema order.

The definition format is described in app/database/tables/README.md. Only the standard library
is used, so the build needs nothing but python3.
"""

import argparse
import keyword
import os
import re
import shlex
import sys

KINDS = {
    # kind: (C++ member type, RowReader method, SqlColumnType)
    "text": ("std::string", "text", "text"),
    "integer": ("std::int64_t", "integer", "integer"),
    "real": ("double", "real", "real"),
    "bool": ("bool", "boolean", "boolean"),
    "datetime": ("DateTime", "dateTime", "dateTime"),
}

FLAGS = {
    "insert",               # the .insert constructor of the change record
    "row_copy_with",        # Row::copyWith(Changes)
    "companion_copy_with",  # Companion::copyWith(Changes)
    "to_companion",         # Row::toCompanion()
    "no_companion",         # the table has no change record
    "no_alias",             # never aliased: aliasedName is always the SQL name
    "no_hash",              # the row record has no hash
}

SETTINGS = {"table", "declaring", "row", "member", "position", "rules", "key",
            "required_on_insert"}

# Names the generated classes use themselves; a member of the same name would hide them.
RESERVED_MEMBERS = {
    "spec", "attachedDatabase", "entityName", "aliasedName", "alias", "columns", "primaryKey",
    "uniqueKeys", "column", "columnNamed", "createTableStatement", "addColumnStatement",
    "prefixedColumnList", "validateColumns", "checkedColumns", "hashCode", "validateIntegrity",
    "map", "createAlias", "declaration", "toColumns", "toJson", "toString", "copyWith",
    "toCompanion", "insert", "rowid", "Row", "Companion", "InsertOptions",
}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
extern false float for friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while
xor xor_eq""".split())


class DefinitionError(Exception):
    pass


def camel(snake, upper=False):
    parts = snake.split("_")
    head = parts[0] if not upper else parts[0][:1].upper() + parts[0][1:]
    return head + "".join(p[:1].upper() + p[1:] for p in parts[1:])


def lower_first(name):
    return name[:1].lower() + name[1:]


class Column:
    def __init__(self, sql_name, kind, nullable, default, constraint, line):
        self.sql_name = sql_name
        self.member = camel(sql_name)
        self.kind = kind
        self.nullable = nullable
        self.default = default  # the SQL literal, or None
        self.constraint = constraint  # or None
        self.line = line
        self.required = False

    @property
    def cpp_type(self):
        return KINDS[self.kind][0]

    @property
    def row_type(self):
        return f"std::optional<{self.cpp_type}>" if self.nullable else self.cpp_type


class Table:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.settings = {}
        self.flags = set()
        self.columns = []

    # Derived names -------------------------------------------------------------------------------
    @property
    def sql_name(self):
        return self.settings["table"]

    @property
    def declaring(self):
        return self.settings.get("declaring") or camel(self.sql_name, upper=True)

    @property
    def row(self):
        return self.settings["row"]

    @property
    def descriptor(self):
        return self.declaring + "Table"

    @property
    def companion(self):
        return None if "no_companion" in self.flags else self.declaring + "Companion"

    @property
    def changes(self):
        return self.declaring + "Changes"

    @property
    def member(self):
        return self.settings.get("member") or lower_first(self.declaring)

    @property
    def position(self):
        return int(self.settings["position"])

    @property
    def rules(self):
        return self.settings.get("rules", "core")

    @property
    def key(self):
        return self.settings.get("key", "id").split()

    @property
    def has_changes(self):
        return bool({"row_copy_with", "companion_copy_with"} & self.flags)

    def required_columns(self):
        return [c for c in self.columns if c.required]


def sql_literal(kind, raw, where):
    if kind == "text":
        return "'" + raw.replace("'", "''") + "'"
    if kind == "integer":
        if not re.fullmatch(r"-?\d+", raw):
            raise DefinitionError(f"{where}: integer default expected, got {raw!r}")
        return str(int(raw))
    if kind == "real":
        try:
            value = float(raw)
        except ValueError:
            raise DefinitionError(f"{where}: real default expected, got {raw!r}")
        return repr(value)  # the shortest form that reads back, with a fraction: 0.0, 1.0, 2.5
    if kind == "bool":
        if raw not in ("true", "false"):
            raise DefinitionError(f"{where}: bool default must be true or false, got {raw!r}")
        return "1" if raw == "true" else "0"
    raise DefinitionError(f"{where}: a {kind} column cannot have a default")


def parse(path):
    table = Table(path)
    in_columns = False
    with open(path, encoding="utf-8") as source:
        for number, text in enumerate(source, 1):
            where = f"{path}:{number}"
            try:
                tokens = shlex.split(text, comments=True)
            except ValueError as error:
                raise DefinitionError(f"{where}: {error}")
            if not tokens:
                continue
            if tokens == ["columns"]:
                in_columns = True
                continue
            if not in_columns:
                word = tokens[0]
                if word in FLAGS and len(tokens) == 1:
                    table.flags.add(word)
                elif word in SETTINGS and len(tokens) >= 2:
                    table.settings[word] = " ".join(tokens[1:])
                else:
                    raise DefinitionError(f"{where}: unknown setting {text.strip()!r}")
                continue
            if len(tokens) < 2:
                raise DefinitionError(f"{where}: a column needs a name and a kind")
            name, kind = tokens[0], tokens[1]
            nullable = kind.endswith("?")
            kind = kind.rstrip("?")
            if kind not in KINDS:
                raise DefinitionError(f"{where}: unknown kind {kind!r}")
            if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
                raise DefinitionError(f"{where}: column names are lower snake case")
            default = None
            constraint = None
            for option in tokens[2:]:
                key, _, value = option.partition("=")
                if key == "default" and _:
                    default = sql_literal(kind, value, where)
                elif key == "constraint" and _:
                    constraint = value
                else:
                    raise DefinitionError(f"{where}: unknown column option {option!r}")
            if nullable and default is not None:
                raise DefinitionError(f"{where}: no nullable column has a default")
            if kind == "bool":
                if constraint is not None:
                    raise DefinitionError(f"{where}: a bool column carries the bool check only")
                constraint = f'CHECK ("{name}" IN (0, 1))'
            table.columns.append(Column(name, kind, nullable, default, constraint, where))
    validate(table)
    return table


def validate(table):
    for setting in ("table", "row", "position"):
        if setting not in table.settings:
            raise DefinitionError(f"{table.path}: missing setting {setting!r}")
    if table.rules not in ("core", "area"):
        raise DefinitionError(f"{table.path}: rules are core or area")
    if not table.columns:
        raise DefinitionError(f"{table.path}: no columns")
    names = [c.sql_name for c in table.columns]
    if len(set(names)) != len(names):
        raise DefinitionError(f"{table.path}: a column is declared twice")
    for column in table.columns:
        if column.member in RESERVED_MEMBERS or column.member in CPP_KEYWORDS:
            raise DefinitionError(f"{column.line}: member name {column.member!r} is reserved")
    for key in table.key:
        if key not in names:
            raise DefinitionError(f"{table.path}: key column {key!r} is not declared")
    required = table.settings.get("required_on_insert")
    if required is None:
        for column in table.columns:
            column.required = not column.nullable and column.default is None
    elif required != "none":
        wanted = required.split()
        for name in wanted:
            if name not in names:
                raise DefinitionError(f"{table.path}: required column {name!r} is not declared")
        for column in table.columns:
            column.required = column.sql_name in wanted
    if "no_companion" in table.flags and (table.flags & {"insert", "companion_copy_with",
                                                         "to_companion"}):
        raise DefinitionError(f"{table.path}: no_companion excludes the change record's members")


# --- C++ output -------------------------------------------------------------------------------------

def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def guard(name):
    return "MORVANE_GENERATED_" + re.sub(r"[^A-Z0-9]", "_", name.upper()) + "_H_"


def banner(sources):
    names = ", ".join("app/database/tables/" + os.path.basename(s) for s in sources)
    return (f"// Generated by tools/table_generator/generate_tables.py from {names}.\n"
            "// Do not edit: change the definition and rebuild.\n")


def header(table):
    t = table
    out = [banner([t.path]), f"#ifndef {guard('tables_' + t.stem)}", f"#define {guard('tables_' + t.stem)}", ""]
    out += ["#include <nlohmann/json.hpp>", "", "#include <cstddef>", "#include <cstdint>",
            "#include <functional>", "#include <memory>", "#include <optional>", "#include <string>",
            "#include <string_view>", "",
            '#include "app/core/date_time.h"',
            '#include "app/database/relational/column_value.h"',
            '#include "app/database/relational/sql_row.h"',
            '#include "app/database/relational/table.h"', "", "namespace morvane {", ""]
    out += [f"// The declaration of the SQL table \"{t.sql_name}\".",
            f"struct {t.declaring} {{", "  static const TableSpec& declaration();", "};", ""]
    if t.companion:
        out.append(f"struct {t.companion};")
    if t.has_changes:
        out += ["", f"// The arguments of copyWith: a member not given keeps the copied value.",
                f"struct {t.changes} {{"]
        out += [f"  Replace<{c.cpp_type}> {c.member};" for c in t.columns]
        out += ["};"]
    out += ["", f"// One stored row of \"{t.sql_name}\".", f"struct {t.row} {{"]
    out += [f"  {c.row_type} {c.member}{{}};" for c in t.columns]
    out += ["",
            "  // Column name to bound value, in column order; null members left out.",
            "  ColumnMap toColumns() const;",
            "  // Member name to JSON value; a date-time as its milliseconds since the epoch.",
            "  nlohmann::ordered_json toJson() const;",
            f"  // \"{t.row}(member: value, ...)\".",
            "  std::string toString() const;",
            f"  bool operator==(const {t.row}& other) const;"]
    if "no_hash" not in t.flags:
        out.append("  std::size_t hashCode() const;")
    if "row_copy_with" in t.flags:
        out.append(f"  {t.row} copyWith(const {t.changes}& changes) const;")
    if "to_companion" in t.flags:
        out.append("  // Every column present (a null member as a present null), rowid absent.")
        out.append(f"  {t.companion} toCompanion() const;")
    out += ["};", ""]
    if t.companion:
        out += [f"// A whole or partial row of \"{t.sql_name}\" for inserts and updates.",
                f"struct {t.companion} {{"]
        out += [f"  ColumnValue<{c.cpp_type}> {c.member};" for c in t.columns]
        out += ["  ColumnValue<std::int64_t> rowid;", ""]
        if "insert" in t.flags:
            optional = [c for c in t.columns if not c.required]
            out += ["  // The members an insert may leave absent, and rowid.",
                    "  struct InsertOptions {"]
            out += [f"    ColumnValue<{c.cpp_type}> {c.member};" for c in optional]
            out += ["    ColumnValue<std::int64_t> rowid;", "  };"]
            params = ", ".join(f"{c.cpp_type} {c.member}" for c in t.required_columns())
            sep = ", " if params else ""
            out += [f"  // The columns an insert requires are present; every other member as given.",
                    f"  static {t.companion} insert({params});",
                    f"  static {t.companion} insert({params}{sep}InsertOptions options);"]
        if "companion_copy_with" in t.flags:
            out.append(f"  {t.companion} copyWith(const {t.changes}& changes) const;")
        out += ["  // The present members, in column order, then \"rowid\" when present.",
                "  ColumnMap toColumns() const;",
                "  std::string toString() const;",
                "  // Equal when both write the same columns with equal values.",
                f"  bool operator==(const {t.companion}& other) const;",
                "  std::size_t hashCode() const;", "};", ""]
    out += [f"// The descriptor of \"{t.sql_name}\": its columns, key, integrity check and row mapping.",
            f"class {t.descriptor} : public TableDescriptor, public {t.declaring} {{", " public:",
            f"  using Row = {t.row};"]
    if t.companion:
        out.append(f"  using Companion = {t.companion};")
    out += ["",
            f"  explicit {t.descriptor}(Database* attachedDatabase,",
            f"                          std::optional<std::string> alias = std::nullopt);", ""]
    out += [f"  const ColumnDescriptor& {c.member}() const {{ return column({i}); }}"
            for i, c in enumerate(t.columns)]
    out += ["",
            f"  IntegrityReport validateIntegrity(const {t.row}& record, bool isInserting = false) const;"]
    if t.companion:
        out.append(f"  IntegrityReport validateIntegrity(const {t.companion}& record,")
        out.append("                                    bool isInserting = false) const;")
    out += ["  // Builds a row from a result row; with a prefix the values are read under \"prefix.column\".",
            f"  {t.row} map(const SqlRow& row,",
            "              std::optional<std::string_view> tablePrefix = std::nullopt) const;"]
    if "no_alias" not in t.flags:
        out.append(f"  std::unique_ptr<{t.descriptor}> createAlias(std::string alias) const;")
    out += ["};", "", "}  // namespace morvane", ""]
    if "no_hash" not in t.flags:
        out += [f"template <>", f"struct std::hash<morvane::{t.row}> {{",
                f"  std::size_t operator()(const morvane::{t.row}& r) const {{ return r.hashCode(); }}",
                "};", ""]
    if t.companion:
        out += [f"template <>", f"struct std::hash<morvane::{t.companion}> {{",
                f"  std::size_t operator()(const morvane::{t.companion}& r) const {{ return r.hashCode(); }}",
                "};", ""]
    out += [f"#endif  // {guard('tables_' + t.stem)}", ""]
    return "\n".join(out)


def source(table):
    t = table
    rules = "RecordRules::core" if t.rules == "core" else "RecordRules::area"
    out = [banner([t.path]), f'#include "database/tables/{t.stem}.h"', "",
           "#include <stdexcept>", "#include <utility>", "",
           '#include "app/database/relational/record_support.h"', "", "namespace morvane {", "",
           "namespace {", "", "constexpr ColumnSpec kColumns[] = {"]
    for c in t.columns:
        out.append(
            f"    {{{cpp_string(c.sql_name)}, {cpp_string(c.member)}, SqlColumnType::{KINDS[c.kind][2]}, "
            f"{'true' if c.nullable else 'false'}, {cpp_string(c.default or '')}, "
            f"{cpp_string(c.constraint or '')}, {'true' if c.required else 'false'}}},")
    key_indexes = ", ".join(str([c.sql_name for c in t.columns].index(k)) for k in t.key)
    out += ["};", f"constexpr int kPrimaryKey[] = {{{key_indexes}}};",
            f"constexpr TableSpec kSpec{{{cpp_string(t.sql_name)}, {cpp_string(t.declaring)}, "
            f"{cpp_string(t.descriptor)}, {cpp_string(t.row)}, {cpp_string(t.companion or '')}, "
            f"{cpp_string(t.member)}, kColumns, kPrimaryKey, {rules}, "
            f"{'false' if 'no_alias' in t.flags else 'true'}, {t.position}}};",
            f"constexpr RecordRules kRules = {rules};", "", "}  // namespace", "",
            f"const TableSpec& {t.declaring}::declaration() {{ return kSpec; }}", ""]

    # Row record.
    out += [f"ColumnMap {t.row}::toColumns() const {{", "  ColumnMap columns;",
            f"  columns.reserve({len(t.columns)});"]
    out += [f"  record::put(columns, {cpp_string(c.sql_name)}, {c.member});" for c in t.columns]
    out += ["  return columns;", "}", "",
            f"nlohmann::ordered_json {t.row}::toJson() const {{",
            "  nlohmann::ordered_json json = nlohmann::ordered_json::object();"]
    out += [f"  json[{cpp_string(c.member)}] = record::jsonValue({c.member});" for c in t.columns]
    out += ["  return json;", "}", "",
            f"std::string {t.row}::toString() const {{",
            f"  record::TextBuilder text({cpp_string(t.row)}, kRules);"]
    out += [f"  text.field({cpp_string(c.member)}, {c.member});" for c in t.columns]
    out += ["  return text.finish();", "}", "",
            f"bool {t.row}::operator==(const {t.row}& other) const {{",
            "  if (this == &other) return true;"]
    comparisons = [f"{c.member} == other.{c.member}" for c in t.columns]
    out.append("  return " + " &&\n         ".join(comparisons) + ";")
    out += ["}", ""]
    if "no_hash" not in t.flags:
        out += [f"std::size_t {t.row}::hashCode() const {{", "  record::HashMixer mixer;"]
        out += [f"  mixer.add(record::hashValue({c.member}));" for c in t.columns]
        out += ["  return mixer.finish();", "}", ""]
    if "row_copy_with" in t.flags:
        out += [f"{t.row} {t.row}::copyWith(const {t.changes}& changes) const {{",
                f"  {t.row} copy = *this;"]
        for c in t.columns:
            out.append(f"  if (changes.{c.member}.given() && changes.{c.member}.value().present()) {{")
            if c.nullable:
                out.append(f"    copy.{c.member} = changes.{c.member}.value().value();")
            else:
                out += [f"    if (!changes.{c.member}.value().value()) {{",
                        f"      throw std::invalid_argument(\"{t.row}.copyWith: {c.member} cannot be null\");",
                        "    }",
                        f"    copy.{c.member} = *changes.{c.member}.value().value();"]
            out.append("  }")
        out += ["  return copy;", "}", ""]
    if "to_companion" in t.flags:
        out += [f"{t.companion} {t.row}::toCompanion() const {{", f"  {t.companion} companion;"]
        out += [f"  companion.{c.member} = ColumnValue<{c.cpp_type}>({c.member});" for c in t.columns]
        out += ["  return companion;", "}", ""]

    # Change record.
    if t.companion:
        if "insert" in t.flags:
            required = t.required_columns()
            params = ", ".join(f"{c.cpp_type} {c.member}" for c in required)
            sep = ", " if params else ""
            args = ", ".join(f"std::move({c.member})" for c in required)
            out += [f"{t.companion} {t.companion}::insert({params}) {{",
                    f"  return insert({args}{sep}InsertOptions{{}});", "}", "",
                    f"{t.companion} {t.companion}::insert({params}{sep}InsertOptions options) {{",
                    f"  {t.companion} companion;"]
            for c in t.columns:
                source_name = c.member if c.required else f"options.{c.member}"
                out.append(f"  companion.{c.member} = std::move({source_name});")
            out += ["  companion.rowid = std::move(options.rowid);", "  return companion;", "}", ""]
        if "companion_copy_with" in t.flags:
            out += [f"{t.companion} {t.companion}::copyWith(const {t.changes}& changes) const {{",
                    f"  {t.companion} copy = *this;"]
            out += [f"  if (changes.{c.member}.given()) copy.{c.member} = changes.{c.member}.value();"
                    for c in t.columns]
            out += ["  return copy;", "}", ""]
        out += [f"ColumnMap {t.companion}::toColumns() const {{", "  ColumnMap columns;",
                f"  columns.reserve({len(t.columns) + 1});"]
        out += [f"  record::putPresent(columns, {cpp_string(c.sql_name)}, {c.member});"
                for c in t.columns]
        out += ['  record::putPresent(columns, "rowid", rowid);', "  return columns;", "}", "",
                f"std::string {t.companion}::toString() const {{",
                f"  record::TextBuilder text({cpp_string(t.companion)}, kRules);"]
        out += [f"  text.field({cpp_string(c.member)}, {c.member});" for c in t.columns]
        out += ['  text.field("rowid", rowid);', "  return text.finish();", "}", "",
                f"bool {t.companion}::operator==(const {t.companion}& other) const {{",
                "  return toColumns() == other.toColumns();", "}", "",
                f"std::size_t {t.companion}::hashCode() const {{ return record::hashColumns(toColumns()); }}",
                ""]

    # Descriptor.
    out += [f"{t.descriptor}::{t.descriptor}(Database* attachedDatabase, std::optional<std::string> alias)",
            "    : TableDescriptor(kSpec, attachedDatabase, std::move(alias)) {}", "",
            f"IntegrityReport {t.descriptor}::validateIntegrity(const {t.row}& record, bool isInserting) const {{",
            "  return validateColumns(record.toColumns(), isInserting);", "}", ""]
    if t.companion:
        out += [f"IntegrityReport {t.descriptor}::validateIntegrity(const {t.companion}& record,",
                "                                               bool isInserting) const {",
                "  return validateColumns(record.toColumns(), isInserting);", "}", ""]
    out += [f"{t.row} {t.descriptor}::map(const SqlRow& row, std::optional<std::string_view> tablePrefix) const {{",
            "  const record::RowReader read(row, kSpec, tablePrefix);",
            f"  return {t.row}{{"]
    reads = []
    for i, c in enumerate(t.columns):
        method = KINDS[c.kind][1]
        if c.nullable:
            method = "optional" + method[:1].upper() + method[1:]
        reads.append(f"      read.{method}({i}),")
    out += reads
    out += ["  };", "}", ""]
    if "no_alias" not in t.flags:
        out += [f"std::unique_ptr<{t.descriptor}> {t.descriptor}::createAlias(std::string alias) const {{",
                f"  return std::make_unique<{t.descriptor}>(attachedDatabase(), std::move(alias));", "}", ""]
    out += ["}  // namespace morvane", ""]
    # The constants carry the table's name, so that several tables can share one unity batch.
    return re.sub(r"\bk(Columns|PrimaryKey|Spec|Rules)\b", lambda m: f"k{t.declaring}{m.group(1)}",
                  "\n".join(out))


def database_header(tables):
    out = [banner([t.path for t in tables]), f"#ifndef {guard('generated_app_database')}",
           f"#define {guard('generated_app_database')}", "", "#include <array>", "#include <memory>",
           "#include <mutex>", "#include <vector>", "",
           '#include "app/database/relational/database.h"', '#include "app/database/relational/table.h"', "",
           "namespace morvane {", "",
           "// Declared only: a file that reads a table includes that table's own header",
           "// (\"database/tables/<stem>.h\"), so no file compiles the records of every table."]
    out += [f"class {t.descriptor};" for t in tables]
    out += ["",
            "// The tables of the app's database in schema order, each descriptor created on first use",
            "// and kept for the life of the database object.",
            "class GeneratedAppDatabase : public Database {", " public:",
            "  explicit GeneratedAppDatabase(Locator locate);",
            "  ~GeneratedAppDatabase() override;", ""]
    out += [f"  const {t.descriptor}& {t.member}() const;" for t in tables]
    out += ["",
            "  // Every table in schema order (the order of creation); creates the ones not yet used.",
            "  std::vector<const TableDescriptor*> allSchemaEntities() const;",
            "  // The members of allSchemaEntities that are tables: all of them.",
            "  std::vector<const TableDescriptor*> allTables() const;", "",
            " private:",
            "  // One slot per table, in schema order: a single type, so that the files that include",
            "  // this header instantiate nothing per table.",
            "  struct Slot {", "    std::once_flag once;",
            "    std::unique_ptr<TableDescriptor> table;", "  };",
            f"  mutable std::array<Slot, {len(tables)}> tables_;"]
    out += ["};", "", "}  // namespace morvane", "", f"#endif  // {guard('generated_app_database')}", ""]
    return "\n".join(out)


def database_source(tables):
    out = [banner([t.path for t in tables]), '#include "database/generated_app_database.h"', "",
           "#include <utility>", ""]
    out += [f'#include "database/tables/{t.stem}.h"' for t in tables]
    out += ["", "namespace morvane {", "",
            "GeneratedAppDatabase::GeneratedAppDatabase(Locator locate) : Database(std::move(locate)) {}",
            "",
            "GeneratedAppDatabase::~GeneratedAppDatabase() = default;", ""]
    for i, t in enumerate(tables):
        out += [f"const {t.descriptor}& GeneratedAppDatabase::{t.member}() const {{",
                f"  Slot& slot = tables_[{i}];",
                "  std::call_once(slot.once, [this, &slot] {",
                f"    slot.table = std::make_unique<{t.descriptor}>(const_cast<GeneratedAppDatabase*>(this));",
                "  });", f"  return static_cast<const {t.descriptor}&>(*slot.table);", "}", ""]
    out += ["std::vector<const TableDescriptor*> GeneratedAppDatabase::allSchemaEntities() const {",
            "  return {"]
    out += [f"      &{t.member}()," for t in tables]
    out += ["  };", "}", "",
            "std::vector<const TableDescriptor*> GeneratedAppDatabase::allTables() const {",
            "  return allSchemaEntities();", "}", "", "}  // namespace morvane", ""]
    return "\n".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("table", "database"))
    parser.add_argument("definitions", nargs="+")
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    try:
        tables = [parse(path) for path in args.definitions]
        if args.mode == "table":
            for table in tables:
                write(os.path.join(args.out, table.stem + ".h"), header(table))
                write(os.path.join(args.out, table.stem + ".cc"), source(table))
        else:
            for attribute in ("position", "sql_name", "member", "declaring", "row"):
                seen = {}
                for table in tables:
                    value = getattr(table, attribute)
                    if value in seen:
                        raise DefinitionError(
                            f"{table.path}: {attribute} {value} is also used by {seen[value]}")
                    seen[value] = table.path
            tables.sort(key=lambda t: t.position)
            write(os.path.join(args.out, "generated_app_database.h"), database_header(tables))
            write(os.path.join(args.out, "generated_app_database.cc"), database_source(tables))
    except DefinitionError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
