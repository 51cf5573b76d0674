/*
 * Holds the one TDataModAttrib, built on the first GetInstance call.
 */
#include "plugins/fitbench/TDataModAttrib.h"

TDataModAttrib *TDataModAttrib::GetInstance() {
  static TDataModAttrib instance;
  return &instance;
}
