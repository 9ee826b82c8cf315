/*
 * Turns a registry into one JSON object with the commands and the records they use. A single pass
 * over the commands writes their entries, lets each add its record tables to a catalog and
 * collects the record names found in argument and answer kinds. The catalog is then written out,
 * and every collected name must have a table there, or the whole list fails.
 */
#include "app/command_list.hpp"

#include <array>
#include <set>

#include <fmt/format.h>

namespace zov::app {
namespace {

constexpr std::array<std::string_view, 14> kScalarKinds = {"string", "bool", "u8",  "u16", "u32", "u64",  "i8",
                                                          "i16",    "i32",  "i64", "f32", "f64", "null", "json"};

std::string_view presence_text(rec::Presence p) {
  switch (p) {
    case rec::Presence::Optional: return "optional";
    case rec::Presence::Defaulted: return "defaulted";
    case rec::Presence::Required: break;
  }
  return "required";
}

json::Json record_json(const rec::RecordInfo& r) {
  json::Json out = json::Json::object();
  out["name"] = r.name;
  // Only a record with elements and no fields takes the array form; one with neither is written
  // with an empty "fields" list.
  if (r.fields.empty() && !r.elements.empty()) {
    out["elements"] = r.elements;
    return out;
  }
  json::Json fields = json::Json::array();
  for (const auto& f : r.fields) {
    json::Json field = json::Json::object();
    field["key"] = f.key;
    field["kind"] = f.kind;
    field["presence"] = std::string(presence_text(f.presence));
    if (!f.values.empty()) field["values"] = f.values;
    fields.push_back(std::move(field));
  }
  out["fields"] = std::move(fields);
  return out;
}

}  // namespace

std::string record_of_kind(std::string_view kind) {
  // Suffixes come off from the right in any mix: "Foo[]?" becomes "Foo[]", then "Foo".
  for (;;) {
    if (kind.ends_with("?"))
      kind.remove_suffix(1);
    else if (kind.ends_with("[]"))
      kind.remove_suffix(2);
    else
      break;
  }
  for (std::string_view s : kScalarKinds)
    if (kind == s) return {};
  return std::string(kind);
}

Result<json::Json> command_list(const cmd::Registry& registry) {
  rec::Catalog catalog;
  json::Json commands = json::Json::array();
  std::set<std::string> named;  // the records the kinds name
  for (const auto& c : registry.all()) {
    c.describe(catalog);
    json::Json entry = json::Json::object();
    entry["name"] = c.name;
    entry["run"] = c.run == cmd::Task ? "task" : "now";
    json::Json args = json::Json::array();
    for (const auto& a : c.args) {
      args.push_back(json::Json{{"key", a.key}, {"kind", a.kind}});
      named.insert(record_of_kind(a.kind));
    }
    entry["args"] = std::move(args);
    entry["answer"] = c.answer;
    named.insert(record_of_kind(c.answer));
    commands.push_back(std::move(entry));
  }
  // Checked before any record is written, since the catalog is looked up by name and could not
  // tell the two apart.
  if (!catalog.clashes().empty())
    return fail(fmt::format("two different records are both named {}", catalog.clashes().front()));

  json::Json records = json::Json::array();
  for (const auto& [name, r] : catalog.records()) {
    // Records nested in other records are collected here, so a kind that no command names directly
    // still has to have a table.
    for (const auto& f : r.fields) named.insert(record_of_kind(f.kind));
    for (const auto& e : r.elements) named.insert(record_of_kind(e));
    records.push_back(record_json(r));
  }
  // Scalar kinds were collected as an empty name; left in, it would be looked up below as a
  // record.
  named.erase(std::string());
  for (const auto& name : named)
    if (!catalog.records().contains(name)) return fail(fmt::format("the record {} has no table to export", name));

  json::Json out = json::Json::object();
  out["commands"] = std::move(commands);
  out["records"] = std::move(records);
  return out;
}

}  // namespace zov::app
