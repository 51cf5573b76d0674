#pragma once
// Settings objects of the bias-field-correction and tumour-segmentation
// modules (sections "BiasCorrSettings" and "LesionsegSettings"). Those
// modules are not part of this system: the objects keep their defaults and
// store no key; loading and saving both select the section and flush.

#include <cstdint>

class TBiasCorrAttrib {
public:
  bool bOption1 = false;
  bool bOption2 = false;
  bool bOption3 = false;
  bool bOption4 = false;
  bool bOption5 = false;
  int16_t iShortValue = 0;
  int32_t iValue1 = 1;
  int32_t iValue2 = 30;

  static TBiasCorrAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};

class TLesionsegAttrib {
public:
  int32_t iValue = 0;
  bool bOption1 = false;
  bool bOption2 = false;
  bool bOption3 = false;
  bool bOption4 = false;
  bool bOption5 = false;
  bool bOption6 = false;
  bool bOption7 = false;
  bool bOption8 = false;
  bool bOption9 = false;
  bool bOption10 = true;
  bool bOption11 = false;
  double dValue1 = 0;
  int32_t iValue2 = 0;
  int32_t iValue3 = 0;
  double dValue2 = 0;
  double dValue3 = 0;
  double dValue4 = 0;
  bool bOption12 = false;

  static TLesionsegAttrib *GetInstance();
  void LoadFromFile();
  void SaveToFile();
};
