#pragma once
// The client library's declarations, for the layer's own units only.

#include "platform/db/IBError.h"

#include <ibase.h>

#include <memory>
#include <string>

static_assert(sizeof(isc_db_handle) == sizeof(unsigned int), "handles are kept as unsigned int");

namespace plat::detail {

// Raises EIBError built from the status vector when it reports a failure.
void Check(const ISC_STATUS *status);
// The error of a failed call, without raising.
EIBError ErrorFrom(const ISC_STATUS *status);

// Keeps the libraries the client library has loaded for the engine (the
// engine itself, its character sets) in memory until the process ends, and
// the engine in use, trying again at every call until it is; called once a
// database or the service manager has been attached.
void KeepEngineLoaded();
// The service-manager attach that keeps the engine in use: the client's own
// call, unless a test puts one in its place that fails.
using ServiceAttach = decltype(&isc_service_attach);
ServiceAttach &HoldingServiceAttach();

// An XSQLDA of n variables, with room for their values and indicators.
class SqlDa {
public:
  explicit SqlDa(int n = 1) { Resize(n); }
  void Resize(int n);
  XSQLDA *get() const { return reinterpret_cast<XSQLDA *>(fBlock.get()); }
  int Count() const { return get()->sqld; }
  XSQLVAR &Var(int i) const { return get()->sqlvar[i]; }
  // Gives every described variable a buffer of its own (texts as VARCHAR).
  void AllocateBuffers();

private:
  std::unique_ptr<char[]> fBlock;
  std::unique_ptr<char[]> fData;
  std::unique_ptr<ISC_SHORT[]> fInd;
};

} // namespace plat::detail
