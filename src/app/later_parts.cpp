/*
 * Holds the single LaterParts object, built on the first call.
 */
#include "app/later_parts.hpp"

namespace zov::app {

LaterParts& later_parts() {
  static LaterParts parts;
  return parts;
}

}  // namespace zov::app
