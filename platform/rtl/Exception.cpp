#include "platform/rtl/Exception.h"

namespace plat {

void Abort() { throw EAbort(); }

} // namespace plat
