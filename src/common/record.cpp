#include "common/record.hpp"

namespace zov::rec {

Result<double> read_number(const json::Value& v, std::string_view type_name) {
  switch (v.kind) {
    case json::Value::Kind::PosInt: return static_cast<double>(v.pos_int);
    case json::Value::Kind::NegInt: return static_cast<double>(v.neg_int);
    case json::Value::Kind::Float: return v.number;
    default: return fail(json::invalid_type(v, type_name));
  }
}

bool Catalog::add(RecordInfo info) {
  auto it = records_.find(info.name);
  if (it == records_.end()) {
    std::string name = info.name;
    records_.emplace(std::move(name), std::move(info));
    return true;
  }
  if (!(it->second == info)) clashes_.push_back(info.name);
  return false;
}

}  // namespace zov::rec
