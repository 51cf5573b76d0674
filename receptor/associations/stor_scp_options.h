#pragma once
// The options a listener hands to each association handler and on to its
// store thread.

#include <cstdint>
#include <string>

struct stor_scp_options {
  int32_t associationId = -1;
  int32_t applicationId = -1;
  std::string aeTitle;     // the local AE title
  std::string storeFolder; // root of the image store, without a trailing '/'
  std::string callingAETitle;
};
