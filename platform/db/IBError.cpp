/*
 * Turns the client library's status vector into an EIBError and sorts such errors by their codes.
 * Check returns quietly on success and otherwise raises what ErrorFrom gathers from the vector.
 */
#include "platform/db/IBError.h"

#include "platform/db/detail/IBApi.h"

#include <algorithm>

namespace plat {

bool EIBError::HasCode(int64_t code) const {
  return std::find(fCodes.begin(), fCodes.end(), code) != fCodes.end();
}

bool EIBError::IsConflict() const {
  return HasCode(isc_deadlock) || HasCode(isc_update_conflict) || HasCode(isc_lock_conflict) ||
         HasCode(isc_lock_timeout);
}

bool EIBError::IsUniqueViolation() const { return HasCode(isc_unique_key_violation) || HasCode(isc_no_dup); }

namespace detail {

EIBError ErrorFrom(const ISC_STATUS *status) {
  std::vector<int64_t> codes;
  // The vector is a run of kind and value entries closed by isc_arg_end; only the isc_arg_gds
  // entries carry error codes.
  for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    if (kind == isc_arg_gds)
      codes.push_back(int64_t(*p));
    // Every argument kind takes one slot, except the counted text.
    p += kind == isc_arg_cstring ? 2 : 1;
  }
  std::string message;
  char line[1024];
  // fb_interpret moves this pointer on by one message per call, so status itself stays at the
  // start for the calls below.
  const ISC_STATUS *walk = status;
  while (fb_interpret(line, sizeof line, &walk) > 0) {
    if (!message.empty())
      message += '\n';
    message += line;
  }
  if (message.empty())
    message = "Unknown database error";
  char state[6] = {0};
  fb_sqlstate(state, status);
  return EIBError(message, std::move(codes), int(isc_sqlcode(status)), state);
}

void Check(const ISC_STATUS *status) {
  if (status[0] == 1 && status[1] != 0)
    throw ErrorFrom(status);
}

} // namespace detail
} // namespace plat
