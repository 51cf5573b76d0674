/*
 * Turns the chosen x-axis type into dialog controls and into the x value of each point.
 * XSpacingSettings carries the start and step values between the global parameter singletons and
 * these functions: FromSettings reads them, ControlsForXType shows them, ComputeXValues updates
 * them from manual input, and Store writes them back. ComputeXValues changes only the struct it is
 * given, so typed spacing reaches the singletons when Store is called.
 */
#include "regionkit/AxisOptions.h"

#include "parameters/DWIAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TT1RelaxationAttrib.h"

namespace regionkit {

XSpacingSettings XSpacingSettings::FromSettings() {
  XSpacingSettings s;
  s.tempRes = GeneralAttrib::GetInstance()->tempRes;
  const TT2RelaxationAttrib *t2 = TT2RelaxationAttrib::GetInstance();
  s.minTE = t2->fMinTE;
  s.delTE = t2->fDelTE;
  const TT1RelaxationAttrib *t1 = TT1RelaxationAttrib::GetInstance();
  s.minTI = t1->fMinTI;
  s.delTI = t1->fDelTI;
  s.minFA = t1->fMinFA;
  s.delFA = t1->fDelFA;
  const DWIAttrib *dwi = DWIAttrib::GetInstance();
  s.minB = dwi->fDWIMinB;
  s.delB = dwi->fDWIDelB;
  s.invTimeIdent = GeneralSettings::GetInstance()->invTimeIdent;
  return s;
}

// Writes back what FromSettings read except invTimeIdent, which this code only reads.
void XSpacingSettings::Store() const {
  GeneralAttrib::GetInstance()->tempRes = tempRes;
  TT2RelaxationAttrib *t2 = TT2RelaxationAttrib::GetInstance();
  t2->fMinTE = minTE;
  t2->fDelTE = delTE;
  TT1RelaxationAttrib *t1 = TT1RelaxationAttrib::GetInstance();
  t1->fMinTI = minTI;
  t1->fDelTI = delTI;
  t1->fMinFA = minFA;
  t1->fDelFA = delFA;
  DWIAttrib *dwi = DWIAttrib::GetInstance();
  dwi->fDWIMinB = minB;
  dwi->fDWIDelB = delB;
}

XTypeControls ControlsForXType(XAxisScale type, const XSpacingSettings &s) {
  XTypeControls c;
  // Counts for the image number alone; the other cases replace c as a whole, this flag included.
  c.shown = type != xsImageNumber;
  switch (type) {
  case xsImageNumber:
    break;
  case xsTime:
    // Time has no stored minimum, so 0 stands in for it, and the step is the temporal resolution.
    c = {true, "Min T(sec):", "Delta T", "Constant time-spacing:", 2, false, 0, s.tempRes, ""};
    break;
  case xsEchoTime:
    c = {true,
         "Min TE(ms):",
         "Delta TE",
         "Constant TE-spacing:",
         2,
         true,
         s.minTE,
         s.delTE,
         "Echo time Dicom tag is only defined for MR objects.\nPlease specify TE times manually"};
    break;
  case xsInversionTime:
    c = {true,
         "Min TI(ms):",
         "Delta TI",
         "Constant TI-spacing:",
         2,
         true,
         s.minTI,
         s.delTI,
         "Inversion time Dicom tag is only defined for MR objects.\nPlease specify TI times manually"};
    break;
  case xsBValue:
    c = {true,
         "Min b-value (b0):",
         "Delta b-value",
         "Const. b-val spacing:",
         0,
         true,
         s.minB,
         s.delB,
         "b-value Dicom tag is only defined for MR objects.\nPlease specify b-values manually"};
    break;
  case xsFlipAngle:
    c = {true,
         "First flip angle(deg):",
         "Delta flip angle",
         "Constant FA spacing:",
         -1,
         true,
         s.minFA,
         s.delFA,
         "Flip angle Dicom tag is only defined for MR objects.\nPlease specify FA values manually"};
    break;
  }
  return c;
}

namespace {
// Gives null for a missing list, an empty one or a null first image, so callers need a single
// check.
const ImagePar *FirstPar(const ImageList *images) {
  if (!images || images->Count() == 0 || !images->getItem(0))
    return nullptr;
  return images->getItem(0)->GetImageParameters();
}
} // namespace

// Judges the series by its first image; without one the answer is false.
bool IsDicomSeries(const ImageList *images) {
  const ImagePar *p = FirstPar(images);
  return p && p->fileType <= 1;
}

bool IsMrSeries(const ImageList *images) {
  const ImagePar *p = FirstPar(images);
  return p && p->modality == MOD_MR;
}

// The caller sizes x beforehand: its length sets how many values are wanted. Manual spacing is
// kept in s, while values from the image headers leave s alone. On failure the result carries a
// message and asks for the switch to constant spacing, and values already written to x stay there.
XValuesResult ComputeXValues(XAxisScale type, bool fromDicom, float min, float delta, ImageList *images,
                             std::vector<float> &x, XSpacingSettings &s) {
  XValuesResult r;
  const int n = static_cast<int>(x.size());
  if (fromDicom) {
    min = 0;
    delta = 1;
  }
  // Multiplies instead of adding up, so rounding errors do not build up along the axis. A min of
  // 10 and a delta of 5 give 10, 15, 20.
  auto constant = [&] {
    for (int j = 0; j < n; ++j)
      x[static_cast<size_t>(j)] = min + delta * static_cast<float>(j);
  };
  // Images beyond the list are not read: the values there stay as they were.
  const int readable = images ? std::min(n, images->Count()) : 0;
  // Works only for j below readable, which is 0 without a list, so images is not null here.
  auto par = [&](int j) -> const ImagePar * {
    nImage *im = images->getItem(j);
    return im ? im->GetImageParameters() : nullptr;
  };
  // Records the failure but does not leave the loop; the break after each call in a loop does
  // that.
  auto stop = [&](const char *message) {
    r.message = message;
    r.switchToConst = true;
  };
  switch (type) {
  case xsImageNumber:
    // Numbering starts at 0, with or without images.
    for (int j = 0; j < n; ++j)
      x[static_cast<size_t>(j)] = static_cast<float>(j);
    break;
  case xsTime:
    if (!fromDicom) {
      // Only the step is remembered; min shifts the values but has no field in the settings.
      s.tempRes = delta;
      constant();
      break;
    }
    for (int j = 0; j < readable; ++j) {
      const float t = images->getItem(j)->GetDeltaImTime(images->getItem(0));
      // A negative difference means the time is missing; 0 is valid, as for the first image
      // against itself.
      if (t < 0) {
        stop("Dynamic image time not found.\nPlease specify temporal resolution manually.");
        break;
      }
      x[static_cast<size_t>(j)] = t;
    }
    break;
  case xsEchoTime:
    if (!fromDicom) {
      s.minTE = min;
      s.delTE = delta;
      constant();
      break;
    }
    for (int j = 0; j < readable; ++j) {
      const ImagePar *p = par(j);
      const float te = p ? p->echoTime : 0.0f;
      const float te0 = par(0) ? par(0)->echoTime : 0.0f;
      // The first echo time is taken as it is. Each later one must be positive and above the
      // first, but not above its neighbour: 10, 30, 20 passes, while 10, 10 stops at the second
      // image.
      if (j >= 1 && !(te > 0 && te > te0)) {
        stop("Echo Time (TE) not found.\nPlease specify manually.");
        break;
      }
      x[static_cast<size_t>(j)] = te;
    }
    break;
  case xsInversionTime: {
    if (!fromDicom) {
      s.minTI = min;
      s.delTI = delta;
      constant();
      break;
    }
    bool any = false;
    for (int j = 0; j < readable; ++j) {
      const ImagePar *p = par(j);
      if (p) {
        // The setting picks which header field counts as the inversion time; with a value other
        // than these three the entry stays unchanged.
        if (s.invTimeIdent == 0)
          x[static_cast<size_t>(j)] = p->inversionTime;
        else if (s.invTimeIdent == 1)
          x[static_cast<size_t>(j)] = p->triggerTime;
        else if (s.invTimeIdent == 2)
          x[static_cast<size_t>(j)] = p->vendorInversionTime;
      }
    }
    // A single 0 can be a real inversion time, so entries are not refused one by one; the series
    // fails only if no value is positive.
    for (int j = 0; j < n; ++j)
      any = any || x[static_cast<size_t>(j)] > 0;
    if (!any)
      stop("Valid Inversion Times (TI) not found.\nPlease specify manually.");
    break;
  }
  case xsBValue:
    if (!fromDicom) {
      s.minB = min;
      s.delB = delta;
      constant();
      break;
    }
    for (int j = 0; j < readable; ++j) {
      const ImagePar *p = par(j);
      // Since b = 0 is a valid measurement, -1 stands for missing parameters and only negative
      // values are refused.
      const int b = p ? p->diffusionBValue : -1;
      if (b < 0) {
        stop("Valid b-values not found.\nPlease specify manually.");
        break;
      }
      x[static_cast<size_t>(j)] = static_cast<float>(b);
    }
    break;
  case xsFlipAngle:
    if (!fromDicom) {
      s.minFA = min;
      s.delFA = delta;
      constant();
      break;
    }
    for (int j = 0; j < readable; ++j) {
      const ImagePar *p = par(j);
      const float fa = p ? p->flipAngle : 0.0f;
      // Unlike a b-value, a flip angle of 0 counts as missing. The negated comparison refuses NaN
      // as well.
      if (!(fa > 0)) {
        stop("Valid flip angles not found.\nPlease specify manually.");
        break;
      }
      x[static_cast<size_t>(j)] = fa;
    }
    break;
  }
  return r;
}

ValueEditTexts ValueEditTextsFor(XAxisScale type) {
  switch (type) {
  case xsTime:
    return {"Dynamic scan-time values", "Edit dynamic time-points (sec)"};
  case xsEchoTime:
    return {"TE values", "Edit echo times (ms)"};
  case xsInversionTime:
    return {"TI values", "Edit inversion times (ms)"};
  case xsBValue:
    return {"DWI b-values", "Edit b-value (s/mm^2)"};
  case xsFlipAngle:
    return {"flip angles", "Edit flip angles (deg)"};
  // The image number has no values to edit, so it gets empty texts.
  default:
    return {"", ""};
  }
}

// Keeps the start below the end: with an end of 5, a start of 2 stays 2, while 5 or 7 becomes 4.
// The end must be at least 1 for the result not to turn negative.
int CheckedBaselineStart(int start, int end) { return start < end ? start : end - 1; }

} // namespace regionkit
