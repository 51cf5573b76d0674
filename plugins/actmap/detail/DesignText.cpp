/*
 * Formats design numbers through the platform runtime and shows the readers' information boxes
 * through the message sink.
 */
#include "plugins/actmap/detail/DesignText.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"

namespace actmap::detail {

std::string FormatDesignNumber(double value) { return plat::FloatToStr(value); }

void Inform(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

} // namespace actmap::detail
