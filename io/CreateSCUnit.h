#pragma once
// CreateSCUnit: builds one Secondary Capture object per image, module by
// module, and hands it back open so that the caller can add attributes of
// its own before writing and closing it. One writer serves one output series:
// it keeps the series number with its Series Instance UID and the study UID it
// made for images that had none, and counts the instance number up with every
// image built. Failures answer -1 with the reason in GetLastError; nothing is
// thrown. Calling thread only; one writer per thread.

#include <memory>
#include <string>

class DicomIO;
class WinDomainInterface;
class nImage;

class CreateSCUnit {
public:
  CreateSCUnit(int firstInstanceNumber, int seriesNumber, std::string studyId);
  // Does not close an object a caller left open.
  ~CreateSCUnit();
  CreateSCUnit(const CreateSCUnit &) = delete;
  CreateSCUnit &operator=(const CreateSCUnit &) = delete;

  // 0 none, 1 JPEG lossless, 2 JPEG baseline, 3 RLE; anything else 0.
  int setCompression(int compression);
  int getCompression() const { return compression; }
  std::string GetLastError() const { return lastError; }
  // The domain whose palette and co-registration the private elements
  // describe; null leaves it to the host's active domain.
  void setDomain(WinDomainInterface *d) { domain = d; }

  // The message identifier of the open object, or -1. A number below 0 keeps
  // the writer's own; a series number that differs makes a new series UID.
  int CreateSCImage(const std::string &fileName, nImage *image, int instanceNumber, int seriesNumber,
                    const std::string &studyId);

  int getInstanceNumber() const { return instanceNumber; }
  int getSeriesNumber() const { return seriesNumber; }
  std::string getSeriesInstanceUid() const { return seriesUid; }

private:
  bool createPatient();
  bool createStudy();
  bool createSeries();
  bool createGeneralImage();
  bool createSOP();
  bool createSCEquipment();
  bool createSCImage();
  bool createPrivate();
  bool createMeta();
  bool createImagePixel();
  // Sets the step's message followed by the DicomIO error; false.
  bool fail(const char *message);
  std::string photometric() const;

  int msgId = -1;
  int seriesNumber;
  int instanceNumber;
  std::string studyIdText;
  std::string seriesUid;
  std::string lastError;
  nImage *image = nullptr;
  std::unique_ptr<DicomIO> io;
  int compression = 0;
  std::string studyUid; // made once, for images without one
  WinDomainInterface *domain = nullptr;
};
