#include "platform/rtl/Variant.h"

#include "platform/rtl/SysUtils.h"

#include <string>

namespace plat {

double Variant::AsDouble() const {
  switch (fType) {
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
    return fDouble;
  case varUInt64:
    return static_cast<double>(fUInt);
  case varOleStr:
  case varStrArg:
  case varString:
  case varUString:
    return StrToFloatDef(fText, 0);
  default:
    return static_cast<double>(fInt);
  }
}

std::string Variant::ToString() const {
  switch (fType) {
  case varEmpty:
  case varNull:
    return std::string();
  case varBoolean:
    return fInt ? "True" : "False";
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
    return FloatToStr(fDouble);
  case varUInt64:
    return std::to_string(fUInt);
  case varOleStr:
  case varStrArg:
  case varString:
  case varUString:
    return fText;
  default:
    return std::to_string(fInt);
  }
}

} // namespace plat
