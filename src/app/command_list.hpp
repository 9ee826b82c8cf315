// The command list the front end checks itself against, from the commands a
// registry holds: for each command its name, run mode ("now" or "task"),
// arguments (key and kind) and answer kind, and the field table of every
// record those kinds name (its keys in order, each with its kind and whether
// it may be left out), or, for a record written as an array, the kinds of its
// elements.
#pragma once

#include "common/command.hpp"
#include "common/json_write.hpp"
#include "common/result.hpp"

namespace zov::app {

// Commands by name, records by name. Fails when two tables share a name or a
// kind names a record without a table (a codec of its own that does not
// describe itself): the front end could not check against either.
Result<json::Json> command_list(const cmd::Registry& registry);

// The record name a kind stands for, once "?" and "[]" are taken off; empty
// for the scalar kinds ("string", "bool", "u32", "f64", "null", "json").
std::string record_of_kind(std::string_view kind);

}  // namespace zov::app
