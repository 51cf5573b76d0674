#pragma once
// DicomUtils: writes images back to DICOM. CreateDicomSeries writes one image
// (or a picture in its place) as one file of a new derived series, with the
// geometry and acquisition attributes a secondary capture lacks, so that the
// file loads again as a slice of its volume; one object per save keeps one
// Series Instance UID per series number. SaveModifiedDicom and
// AnonymizeDicomFile copy or rewrite an existing file with a few values
// replaced. Failures raise plat::Exception with the writer's or DicomIO's
// text. Calling thread only.

#include <memory>
#include <string>

class CreateSCUnit;
class ImagePar;
class TBitmap;
class WinDomainInterface;
class nImage;

class DicomUtils {
public:
  DicomUtils();
  ~DicomUtils();
  DicomUtils(const DicomUtils &) = delete;
  DicomUtils &operator=(const DicomUtils &) = delete;

  // bitmap may be null; compression 0 none, 1 JPEG lossless, 2 JPEG lossy,
  // 3 RLE, anything else none. The image keeps the window the write set.
  void CreateDicomSeries(const std::string &fileName, nImage *image, TBitmap *bitmap, int compression,
                         bool writeGeometry);
  // The domain the written images belong to (see CreateSCUnit::setDomain).
  void setDomain(WinDomainInterface *domain);

  static void SaveModifiedDicom(const std::string &sourceFile, const std::string &targetFile,
                                ImagePar *attributes);
  static void AnonymizeDicomFile(const std::string &file, const std::string &patientName,
                                 const std::string &patientId, const std::string &birthDate);

private:
  std::unique_ptr<CreateSCUnit> writer;
};
