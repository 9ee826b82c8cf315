/*
 * Widens any of the three JSON number kinds to double for the float and double codecs; integers
 * beyond 2^53 may round.
 */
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

}  // namespace zov::rec
