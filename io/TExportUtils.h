#pragma once
// TExportUtils: turns marks drawn over a domain's series (an overlay plane,
// or caller-made 16-bit planes) into a new image series of the same size and
// geometry, ready to be stored as DICOM: the marks alone (scaled, or mapped
// to palette indices) or burned into the source images at their brightest
// value. The exporter owns the output list and its images; whoever is handed
// the list must be done with it before the exporter exports again or goes.
// Main thread.

#include <memory>
#include <string>

class ImageList;
class WinDomainInterface;

class TExportUtils {
public:
  enum EOutputType { otMarksOnly = 1, otBurnedIn = 2 };

  explicit TExportUtils(WinDomainInterface *domain);
  virtual ~TExportUtils();
  TExportUtils(const TExportUtils &) = delete;
  TExportUtils &operator=(const TExportUtils &) = delete;

  void ClearOutput();
  void SetOutputType(EOutputType type) { outputType = type; }
  // Three values from 0 to 1: red, green, blue.
  void SetOutputColor(const double *rgb);

  // Raises the list's index error for an overlay index outside an image's list.
  void ExportOverlay(int overlayIndex, const std::string &seriesDescription, bool allPixels);
  // dims: width, height, number of planes; one plane per image of the series.
  // Raises "TExportUtils::ExportData : Mismatching datasets!" when they do not fit.
  void ExportData(short **planes, const int *dims, const std::string &seriesDescription);
  // Every value of 1 or more becomes the index of the "StealthRainbow.pal"
  // entry nearest to the output colour; raises the file or conversion error
  // of a missing or malformed palette with the planes unchanged.
  void ApplyStealthLUT(short **planes, const int *dims);
  // The palette file beside the program: <program folder>/../Palette/StealthRainbow.pal.
  static std::string StealthPaletteFile();

  ImageList *GetOutput() const { return output.get(); }

private:
  void BuildOutput(const std::string &seriesDescription);

  EOutputType outputType = otMarksOnly;
  double outputColor[3] = {0, 0, 0};
  std::unique_ptr<ImageList> output;
  WinDomainInterface *domain;
};
