#pragma once
// The rules of the general settings dialog that do not need its widgets: the
// file-size estimate of the raw format, the pixel-format list, the number
// fields with their limits, the raw format's enabling and the manual topics
// of its pages.

#include <cstdint>
#include <optional>
#include <string>

struct TGenSettingsRules {
  // "Est. file size (bytes): " and b * width * height * slices * scans +
  // offset + sliceOffset * (slices - 1), b being 1 for 8-bit pixels
  // (pixelFormat 0) and 2 otherwise; 64-bit, so that the largest formats fit.
  static std::string FileSizeText(int pixelFormat, int width, int height, int slices, int scans, int offset,
                                  int sliceOffset);

  // The saved pixel format list: items 0..3 store 4, 2, 16, 64.
  static int PixelFormatOfItem(int item);
  static int ItemOfPixelFormat(int spmFormat);

  // The leading integer of a text (blanks, a sign, digits); 0 without one.
  static int32_t LeadingInteger(const std::string &text);

  // A voxel-size edit changed: nothing when the text is no number; else the
  // new dimension (a value of 0 or less becomes 1.0 and the text "1").
  struct VoxelEdit {
    float value;
    std::optional<std::string> newText;
  };
  static std::optional<VoxelEdit> VoxelEdited(const std::string &text);

  // Rescaled pixel maximum: the spin buttons keep 1..32766, the Max button
  // gives 32766, typed values of 32768 and more become 32767.
  static int16_t SclMaxUp(int16_t v) { return v <= 32765 ? static_cast<int16_t>(v + 1) : v; }
  static int16_t SclMaxDown(int16_t v) { return v > 1 ? static_cast<int16_t>(v - 1) : v; }
  static constexpr int16_t kSclMaxButton = 32766;
  // The typed text's value, or nothing when it is no integer.
  static std::optional<int16_t> SclMaxTyped(const std::string &text);

  // Enabling of the raw format controls.
  struct RawFormatState {
    bool offsetWidthHeightEnabled;
    bool brukerEnabled, brukerChecked;
    bool slicesScansEnabled;
    bool slicesScansForcedToOne;
  };
  static RawFormatState RawFormat(bool autoFormat, bool brukerChecked);

  // Manual section of each page (chapter 20), or nothing ("File locations").
  static std::optional<int> HelpSection(const std::string &page);

  static constexpr const char *kClearQuestion =
      "Clearing settings will delete ALL previously user-defined parameters and settings.\n"
      "This may alter the behaviour of Velm in terms of customized response to the user.\n\n"
      "Are you sure that you want to restore all settings?\n\n"
      "Note that you must restart Velm for this action to take effect!";
  static constexpr const char *kPatientsQuestion =
      "By enabling this feature you will allow image data from different "
      "patients to be loaded within the same session. This option should be used "
      "with extreme care as images from different patients may be visualized within "
      "the same context.\n\nAre you sure you want to enable this feature?";
  static constexpr const char *kVoxelWarning =
      "Voxel dimension has been altered. Subsequent measurements will be affected by this change!";
};
