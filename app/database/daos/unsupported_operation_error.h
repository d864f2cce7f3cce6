// A store asked for something it has no handler for (a table it cannot clear, a document kind it
// cannot store). The message names what was asked.
#ifndef MORVANE_APP_DATABASE_DAOS_UNSUPPORTED_OPERATION_ERROR_H_
#define MORVANE_APP_DATABASE_DAOS_UNSUPPORTED_OPERATION_ERROR_H_

#include <stdexcept>

namespace morvane {

class UnsupportedOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_UNSUPPORTED_OPERATION_ERROR_H_
