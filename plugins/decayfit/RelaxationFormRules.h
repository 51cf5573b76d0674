#pragma once
// The T1 and T2 settings windows' rules without widgets: the inversion
// times, flip angles and echo times read from the images' DICOM attributes
// (or the uniform lists of the edits), the checks of an edited list, the
// enabled states, the noise level and what "Process" stores.

#include <string>
#include <vector>

class ImageList;
class nImage;

struct RelaxationFormRules {
  // first + i * step for i = 0 ... n - 1.
  static std::vector<float> Uniform(float first, float step, int n);

  // What an extraction gives the window: the two edits, the increment's
  // label and whether its edit is enabled, the value list, the messages.
  struct Timing {
    float first = 0, step = 0;
    std::string stepCaption;
    bool stepEnabled = true;
    std::vector<float> values;
    std::vector<std::string> messages;
    // For the status line: where the times came from when not from the
    // chosen source; empty otherwise.
    std::string status;
  };
  // The range of the TI/TD edits (ms): a time offered lies in it.
  static constexpr float kMinTIEdit = 1, kMaxTIEdit = 1000;

  // ---- T1
  // The inversion time of an image by the general setting invTimeIdent: 0
  // (0018,0082), 1 the (0018,1060) value, 2 the private (2005,1572).
  static float InversionTime(const nImage *image, int ident);
  // Inversion or delay times: from the images when `fromDicom`, else the
  // uniform list of the edits `minTI`, `delTI`. When the source `ident` names
  // gives no valid time, the images' Inversion Time (0018,0082) stands in
  // where they carry one (`status` says so); without any, the uniform list
  // starts at the first time as the edit shows it.
  static Timing ExtractTIValues(ImageList *images, bool fromDicom, int ident, float minTI, float delTI);
  // Flip angles and TR (`tr` in, the stored TR; out, the TR to show).
  static Timing ExtractFlipAngles(ImageList *images, bool fromDicom, float minFA, float delFA, float &tr);
  // The list after the values dialog: `edited` null when it was cancelled.
  static std::vector<float> CheckEditedList(const std::vector<float> &list, const std::vector<float> *edited,
                                            int sourceCount, std::vector<std::string> &messages);

  // The T1 window's states of a sequence type (0 IR, 1 SR, 2 flip angles).
  struct T1Enabling {
    bool flipAngleGroup, inversionGroup; // visible
    bool modulusReal, baseline, lookLocker, inversionPulse;
  };
  static T1Enabling EnableT1(int sequenceType, bool modulusChosen, bool lookLockerChecked);

  // ---- T2
  struct EchoTimes : Timing {
    bool keepCaption = false; // manual entry: label and edit stay as they are
    bool uncheck5D = false;
  };
  // fromDicom: the window's images carry DICOM attributes; the list is the
  // settings' current echo-time list; fiveD: the 5D box checked and enabled.
  static EchoTimes ExtractTEs(ImageList *images, bool hasDicom, bool ignoreDicom,
                              const std::vector<float> &list, bool fiveD, float minTE, float delTE);
  struct T2Enabling {
    bool logLinear, weighting, baseline, chiSquare, temporalSmoothing;
    bool operator==(const T2Enabling &) const = default;
  };
  static T2Enabling EnableT2(size_t echoCount, bool logLinearChecked);

  // ---- Noise level
  // The upper histogram limit (fraction 0.9, values below 1 left out) of an image.
  static int HistogramUpper(const nImage *image);
  // The stored level, halved (truncated) from `upper` when above it.
  static int ManualNoiseLevel(int stored, int upper);
  static std::string TemporalSmoothingCaption(int percent);
};
